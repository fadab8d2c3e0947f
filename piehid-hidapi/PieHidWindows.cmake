# Our PIEHID.DLL for Windows, for whichever architecture the toolchain builds:
# the library of this folder (records, handles, reader threads, report forms,
# unplugging) over hidapi's Windows backend, windows/hid.c of Debian's hidapi
# source (MERVAK_HIDAPI_SOURCE, the folder tools/hidapi-source.sh prints). It
# exports the eight functions by ordinal and nothing else, and imports only
# Windows' own DLLs (hidapi loads hid.dll and cfgmgr32.dll itself; the report
# lengths take hid.dll's parser). It lands in bin/hidapi/, apart from the
# virtual "PIEHID.DLL" of the tests in bin/. piehid_hidapi_core holds
# everything but the exports, for tests.
set(MERVAK_HIDAPI_SOURCE "" CACHE PATH "Debian's hidapi source folder (tools/hidapi-source.sh)")
if(NOT MERVAK_HIDAPI_SOURCE)
  message(STATUS "MERVAK_HIDAPI_SOURCE not given: our PIEHID.DLL is not built")
  return()
endif()
if(NOT EXISTS ${MERVAK_HIDAPI_SOURCE}/windows/hid.c OR NOT EXISTS ${MERVAK_HIDAPI_SOURCE}/hidapi/hidapi.h)
  message(FATAL_ERROR "MERVAK_HIDAPI_SOURCE=${MERVAK_HIDAPI_SOURCE} has no windows/hid.c and hidapi/hidapi.h")
endif()
find_package(Threads REQUIRED)

# hidapi's own code, as its authors wrote it: not held to our warnings. Its
# one formatted message (swprintf of two texts and a number) takes the C
# runtime's own printf, not MinGW's: MinGW's wide printf, floating point and
# all, would be a tenth of the DLL.
add_library(piehid_hidapi_windows OBJECT HidapiSourceWin.c)
target_include_directories(piehid_hidapi_windows PRIVATE
  ${MERVAK_HIDAPI_SOURCE}/hidapi ${MERVAK_HIDAPI_SOURCE}/windows)
target_compile_definitions(piehid_hidapi_windows PRIVATE __USE_MINGW_ANSI_STDIO=0)
# No exception ever passes through hidapi's C functions: they need no unwind
# tables (on 32-bit Windows a tenth of the DLL is unwind tables).
target_compile_options(piehid_hidapi_windows PRIVATE -fno-asynchronous-unwind-tables)
set_target_properties(piehid_hidapi_windows PROPERTIES AUTOMOC OFF)

add_library(piehid_hidapi_core STATIC
  CapabilityLayout.h
  CapabilityLayout.cpp
  DeviceBackend.h
  DeviceReportLayout.h
  DeviceReportLayoutWin.cpp
  HidapiBackend.cpp
  HidLibrary.h
  HidLibrary.cpp
  InputReader.h
  InputReaderWin.cpp
  KeypadSelector.h
  LibraryInstanceWin.cpp
  ReportDescriptor.h
  ReportDescriptor.cpp
  WidePathWin.h
  WidePathWin.cpp
  $<TARGET_OBJECTS:piehid_hidapi_windows>)
set_target_properties(piehid_hidapi_core PROPERTIES AUTOMOC OFF)
target_include_directories(piehid_hidapi_core PUBLIC ${PROJECT_SOURCE_DIR})
target_include_directories(piehid_hidapi_core SYSTEM PRIVATE ${MERVAK_HIDAPI_SOURCE}/hidapi)
target_link_libraries(piehid_hidapi_core PUBLIC mervak_abi Threads::Threads hid)
mervak_warnings(piehid_hidapi_core)
# PIEHID.DLL is optimized for size: it handles a few reports a second, and
# Windows' linker keeps every function of each object it takes in, so the
# bytes count more than the cycles.
target_compile_options(piehid_hidapi_core PRIVATE -Os)
target_compile_options(piehid_hidapi_windows PRIVATE -Os)

# The exports: the eight functions by ordinal, without names, made from their
# table (cmake/MervakPieHid.cmake). A __stdcall function's symbol carries the
# bytes of its arguments on 32-bit x86 (pieFindDevices@12); x86-64 has one
# calling convention and plain names.
set(def ${CMAKE_CURRENT_BINARY_DIR}/PIEHID.def)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  mervak_piehid_def(${def} DECORATE ON)
else()
  mervak_piehid_def(${def} DECORATE OFF)
endif()

add_library(piehid_hidapi SHARED PieHidExports.cpp TerminateHandlerWin.cpp ${def})
# On 32-bit Windows no exception can leave the DLL: the C++ library's throw
# helpers become plain terminates there, and its exception classes and the
# copy-on-write string they carry stay out (ThrowHelpersWin.cpp says why).
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_sources(piehid_hidapi PRIVATE ThrowHelpersWin.cpp)
endif()
target_compile_definitions(piehid_hidapi PRIVATE PIEHID_BUILD)
target_link_libraries(piehid_hidapi PRIVATE piehid_hidapi_core)
set_target_properties(piehid_hidapi PROPERTIES
  AUTOMOC OFF
  OUTPUT_NAME PIEHID PREFIX "" SUFFIX ".DLL"
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/hidapi
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
# Only what the functions reach stays; nothing but the .def's ordinals is exported.
target_link_options(piehid_hidapi PRIVATE -Wl,--gc-sections -Wl,--exclude-all-symbols)
mervak_warnings(piehid_hidapi)
# For a test DLL with the same exports.
set_target_properties(piehid_hidapi PROPERTIES MERVAK_DEF_FILE ${def})
