# The configure options of every static Qt Core the packages link in (Windows
# and Linux); sourced by the Qt build scripts, whose cache names hash this file.
# shellcheck shell=bash
#
# Static libraries, each function and datum in a section of its own, so that
# the extension's link keeps only what it uses (--gc-sections). Of the text
# codecs only Unicode's stay: the extension writes UTF-8 alone, and the
# CJK and other 8-bit tables would only make the library larger.
# shellcheck disable=SC2034
MERVAK_QT_STATIC_OPTIONS=(
    -release -static -opensource -confirm-license
    -no-gui -no-widgets -no-dbus -no-opengl -no-ssl -no-openssl
    -no-feature-big_codecs -no-feature-codecs
    -no-icu -qt-pcre -qt-zlib -no-zstd -no-sql-sqlite -no-sql-odbc
    -no-feature-network -no-feature-sql -no-feature-xml -no-feature-concurrent
    -nomake examples -nomake tests -nomake tools
    "QMAKE_CFLAGS+=-ffunction-sections -fdata-sections"
    "QMAKE_CXXFLAGS+=-ffunction-sections -fdata-sections"
)
