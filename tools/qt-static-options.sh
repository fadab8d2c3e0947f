# The configure options of every static Qt Core the packages link in (Windows
# and Linux); sourced by the Qt build scripts, whose cache names hash this file.
# shellcheck shell=bash
#
# Static libraries, each function and datum in a section of its own, so that
# the extension's link keeps only what it uses (--gc-sections; on Linux, that
# is: MinGW's linker keeps every function of each object file it takes in,
# since the unwind tables it always keeps name them all). Of the text
# codecs only Unicode's stay: the extension writes UTF-8 alone, and the
# CJK and other 8-bit tables would only make the library larger.
#
# Qt's own tables (the meta-type and variant tables, the locale's calendars)
# reach every class they name, so --gc-sections cannot drop a feature the
# extension never uses: those are configured out instead. The settings, item
# models, easing curves and animations, state machines, the Islamic and Jalali
# calendars, time zones (local time alone is written), the top-level domain
# table, MIME types, shared memory and system semaphores, and file system
# watchers, regular expressions (QRegularExpression and PCRE2: the extension
# matches none, and the tests match log lines without them), and the
# speed-optimized SHA-3 (the unrolled Keccak absorb functions; the extension
# hashes nothing, and Qt's QCryptographicHash keeps the plain one). Qt is
# optimized for size: its time goes to the start-up and to the log line's
# formatting, which bench/ measures against a Qt built for speed.
# Our patches to Qt's source (tools/qt-patches/) take out what one call pulls
# in; tools/qt-static.sh applies them.
# shellcheck disable=SC2034
MERVAK_QT_STATIC_OPTIONS=(
    -release -static -opensource -confirm-license -optimize-size
    -no-gui -no-widgets -no-dbus -no-opengl -no-ssl -no-openssl
    -no-feature-big_codecs -no-feature-codecs
    -no-icu -no-pcre -qt-zlib -no-zstd -no-sql-sqlite -no-sql-odbc
    -no-feature-network -no-feature-sql -no-feature-xml -no-feature-concurrent
    -no-feature-settings -no-feature-itemmodel -no-feature-itemmodeltester
    -no-feature-easingcurve -no-feature-animation -no-feature-statemachine
    -no-feature-hijricalendar -no-feature-islamiccivilcalendar -no-feature-jalalicalendar
    -no-feature-timezone -no-feature-topleveldomain -no-feature-mimetype
    -no-feature-sharedmemory -no-feature-systemsemaphore -no-feature-filesystemwatcher
    -no-feature-regularexpression -no-feature-sha3-fast
    -nomake examples -nomake tests -nomake tools
    "QMAKE_CFLAGS+=-ffunction-sections -fdata-sections"
    "QMAKE_CXXFLAGS+=-ffunction-sections -fdata-sections"
)
