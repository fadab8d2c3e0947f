# Checks the Linux package folder as it ships: exactly its eight files (the
# udev rule for the keypads the same as the tree's, RULE); each library of the
# right kind and at most its size (libMervakANE.so 1,900,000 bytes,
# libpiehid.so.1 200,000: a change that brings a whole subsystem back in, such
# as the C++ library's locales or Qt's regular expressions, fails here),
# exporting its own names only (libMervakANE.so the
# two entry points, libpiehid.so.1 the eight HID library functions), needing
# only the C library's libraries (and libudev for the HID library), taking
# nothing from outside but C library functions of at most glibc OLDEST_GLIBC
# (the extension also the five FRE functions of the runtime, libpiehid.so.1
# libudev's functions): no Qt or C++ runtime symbol comes from the process.
#   cmake -DPACKAGE=<folder> -DREADELF=<readelf> -DOLDEST_GLIBC=<x.y> -DRULE=<rule file>
#         -P CheckLinuxPackage.cmake
cmake_minimum_required(VERSION 3.16)
foreach(var PACKAGE READELF OLDEST_GLIBC RULE)
  if(NOT ${var})
    message(FATAL_ERROR "CheckLinuxPackage.cmake needs ${var}")
  endif()
endforeach()
set(problems)

set(expected_files 70-mervak-keypads.rules Qt-LICENSE.GPL3.txt Qt-LICENSE.LGPL3.txt Qt-copyright.txt
    hidapi-LICENSE.txt hidapi-copyright.txt libMervakANE.so libpiehid.so.1)
file(GLOB files RELATIVE ${PACKAGE} ${PACKAGE}/*)
list(SORT files)
list(SORT expected_files)
if(NOT files STREQUAL expected_files)
  list(APPEND problems "the folder holds ${files}, not ${expected_files}")
endif()
foreach(file ${expected_files})
  if(file MATCHES "\\.txt$" AND EXISTS ${PACKAGE}/${file})
    file(SIZE ${PACKAGE}/${file} size)
    if(size LESS 200)
      list(APPEND problems "${file} holds no licence text (${size} bytes)")
    endif()
  endif()
endforeach()

if(EXISTS ${PACKAGE}/70-mervak-keypads.rules)
  file(READ ${PACKAGE}/70-mervak-keypads.rules shipped)
  file(READ ${RULE} source)
  if(NOT shipped STREQUAL source)
    list(APPEND problems "70-mervak-keypads.rules differs from ${RULE}")
  endif()
endif()

set(c_library libc.so.6 libm.so.6 libpthread.so.0 libdl.so.2 librt.so.1 ld-linux-x86-64.so.2)
set(fre_functions FREDispatchStatusEventAsync FREGetObjectAsBool FREGetObjectAsUint32
    FRENewObjectFromBool FRENewObjectFromUTF8)
set(hid_functions pieFindDevices pieOpenDevice pieRegisterReportHandler pieOutputReportLength
    pieFetchReport pieSendReport pieCloseDevice pieReleaseDevice)

function(check_library file max_size exports needed_allowed unversioned_allowed versions_allowed)
  set(path ${PACKAGE}/${file})
  if(NOT EXISTS ${path})
    return()
  endif()
  file(SIZE ${path} size)
  if(size GREATER max_size)
    list(APPEND problems "${file} is ${size} bytes, more than ${max_size}")
  endif()
  execute_process(COMMAND ${READELF} -h -d --dyn-syms -W ${path}
                  OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(APPEND problems "${READELF} cannot read ${file}")
    set(problems "${problems}" PARENT_SCOPE)
    return()
  endif()
  if(NOT dump MATCHES "Class:[ \t]+ELF64" OR NOT dump MATCHES "Type:[ \t]+DYN"
     OR NOT dump MATCHES "Machine:[ \t]+Advanced Micro Devices X86-64")
    list(APPEND problems "${file} is no x86-64 shared library")
  endif()
  if(NOT dump MATCHES "\\(SONAME\\)[^\n]*\\[${file}\\]")
    list(APPEND problems "${file} does not carry the soname ${file}")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" lines "${dump}")
  set(needed)
  foreach(line ${lines})
    string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" name "${line}")
    list(APPEND needed ${name})
    if(NOT name IN_LIST needed_allowed)
      list(APPEND problems "${file} needs ${name}")
    endif()
  endforeach()

  # Symbol table rows: Num: Value Size Type Bind Vis Ndx Name[@version]
  string(REGEX MATCHALL "\n *[0-9]+: [0-9a-f]+ +[0-9]+ [A-Z_]+ +[A-Z_]+ +[A-Z_]+ +[A-Z0-9]+ +[^\n]+"
         rows "${dump}")
  set(defined)
  set(newest 0.0)
  foreach(row ${rows})
    string(REGEX MATCH "[0-9]+: [0-9a-f]+ +[0-9]+ [A-Z_]+ +([A-Z_]+) +[A-Z_]+ +([A-Z0-9]+) +([^\n]+)$"
           _ "${row}")
    set(bind ${CMAKE_MATCH_1})
    set(section ${CMAKE_MATCH_2})
    set(symbol ${CMAKE_MATCH_3})
    string(REGEX REPLACE " \\([0-9]+\\)$" "" symbol "${symbol}")
    string(REGEX REPLACE "@.*$" "" name "${symbol}")
    set(version "")
    if(symbol MATCHES "@+(.+)$")
      set(version ${CMAKE_MATCH_1})
    endif()
    if(NOT section STREQUAL "UND")
      list(APPEND defined ${name})
    elseif(bind STREQUAL "WEAK")
      # Weak references the library works without (__gmon_start__ and the like).
    elseif(version MATCHES "^GLIBC_([0-9.]+)$")
      set(glibc ${CMAKE_MATCH_1})
      if(glibc VERSION_GREATER newest)
        set(newest ${glibc})
      endif()
    elseif(version MATCHES "^(${versions_allowed})$")
    elseif(version STREQUAL "" AND name IN_LIST unversioned_allowed)
    else()
      list(APPEND problems "${file} takes ${symbol} from the process")
    endif()
  endforeach()
  list(SORT defined)
  set(sorted_exports ${exports})
  list(SORT sorted_exports)
  if(NOT defined STREQUAL sorted_exports)
    list(APPEND problems "${file} exports ${defined}, not ${sorted_exports}")
  endif()
  if(newest VERSION_GREATER OLDEST_GLIBC)
    list(APPEND problems "${file} needs glibc ${newest}, newer than ${OLDEST_GLIBC}")
  endif()
  message(STATUS "${file}: ${size} bytes; needs ${needed}; glibc ${newest} at least")
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

check_library(libMervakANE.so 1900000 "finalizer;initializer" "${c_library}" "${fre_functions}" "")
check_library(libpiehid.so.1 200000 "${hid_functions}" "${c_library};libudev.so.1" ""
              "LIBUDEV_[0-9]+")

if(problems)
  string(REPLACE ";" "\n  " problems "${problems}")
  message(FATAL_ERROR "The Linux package ${PACKAGE}:\n  ${problems}")
endif()
message(STATUS "The Linux package ${PACKAGE} is self-contained")
