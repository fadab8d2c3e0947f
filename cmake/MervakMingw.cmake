# What the two Windows toolchain files share: Debian's mingw-w64 compilers
# (posix thread model) for the triple MERVAK_MINGW_TRIPLE, the static Qt built
# by windows/build-qt.sh for it, and Wine, through windows/wine-run.sh, as the
# emulator that runs the test programs (in the architecture's own prefix).
# The including file sets MERVAK_MINGW_TRIPLE, MERVAK_WINDOWS_ARCH (x86 or
# x86-64, the name windows/ scripts use) and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)   # Windows 7, the oldest Qt 5.15 supports

set(CMAKE_C_COMPILER ${MERVAK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MERVAK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MERVAK_MINGW_TRIPLE}-windres)
find_program(MERVAK_DLLTOOL ${MERVAK_MINGW_TRIPLE}-dlltool)
find_program(MERVAK_OBJDUMP ${MERVAK_MINGW_TRIPLE}-objdump)
find_program(MERVAK_STRIP ${MERVAK_MINGW_TRIPLE}-strip)

# The toolchain file is read again for every try_compile project: carry the
# Qt prefix through the environment as well as through the cache.
if(NOT MERVAK_QT_PREFIX AND DEFINED ENV{MERVAK_QT_PREFIX})
  set(MERVAK_QT_PREFIX "$ENV{MERVAK_QT_PREFIX}")
endif()
if(MERVAK_QT_PREFIX)
  set(ENV{MERVAK_QT_PREFIX} "${MERVAK_QT_PREFIX}")
  set(MERVAK_QT_PREFIX "${MERVAK_QT_PREFIX}" CACHE PATH "Qt built for ${MERVAK_MINGW_TRIPLE}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MERVAK_QT_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${MERVAK_MINGW_TRIPLE} ${MERVAK_QT_PREFIX})
set(CMAKE_PREFIX_PATH ${MERVAK_QT_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows programs (tests, try_run) run under Wine, headless, in a prefix of
# our own for the architecture.
get_filename_component(_mervak_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${_mervak_root}/windows/wine-run.sh --arch ${MERVAK_WINDOWS_ARCH})
