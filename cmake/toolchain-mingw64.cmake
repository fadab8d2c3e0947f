# Cross build for 64-bit Windows (x86-64) with Debian's mingw-w64 compilers
# (posix thread model) and the static Qt built by windows/build-qt.sh --arch
# x86-64. Test programs run under Wine (a 64-bit prefix) through
# windows/wine-run.sh. The sources are the 32-bit build's.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DMERVAK_QT_PREFIX=<qt> ...
# MERVAK_QT_PREFIX may also come from the environment.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MERVAK_MINGW_TRIPLE x86_64-w64-mingw32)
set(MERVAK_WINDOWS_ARCH x86-64)
include(${CMAKE_CURRENT_LIST_DIR}/MervakMingw.cmake)
