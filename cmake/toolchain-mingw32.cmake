# Cross build for 32-bit Windows with Debian's mingw-w64 compilers (posix
# thread model) and the static Qt built by windows/build-qt.sh. Test programs
# run under Wine through windows/wine-run.sh.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake -DMERVAK_QT_PREFIX=<qt> ...
# MERVAK_QT_PREFIX may also come from the environment.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MERVAK_MINGW_TRIPLE i686-w64-mingw32)
set(MERVAK_WINDOWS_ARCH x86)
include(${CMAKE_CURRENT_LIST_DIR}/MervakMingw.cmake)
