# Assembles the Linux package: libMervakANE.so and libpiehid.so.1, stripped,
# the udev rule that lets the logged-in user open the keypads (for the
# application's installer to put in place), and the licence texts of Qt and
# hidapi. Each library may need only what every
# Linux desktop has: the C library's own libraries, and libudev for the HID
# library. An AIR application bundle carries nothing else, so any other
# library they need refuses the package.
#   cmake -DEXTENSION=<libMervakANE.so> -DHID_LIBRARY=<libpiehid.so.1>
#         -DDESTINATION=<folder> -DRULE=<70-mervak-keypads.rules> -DLICENSES=<a;b>
#         -DREADELF=<readelf> -DSTRIP=<strip> -P PackageLinux.cmake
cmake_minimum_required(VERSION 3.16)
foreach(var EXTENSION HID_LIBRARY DESTINATION RULE LICENSES READELF STRIP)
  if(NOT ${var})
    message(FATAL_ERROR "PackageLinux.cmake needs ${var}")
  endif()
endforeach()

set(c_library libc.so.6 libm.so.6 libpthread.so.0 libdl.so.2 librt.so.1 ld-linux-x86-64.so.2)

function(check_needed library allowed)
  execute_process(COMMAND ${READELF} -d ${library} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} -d ${library} failed")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" lines "${dump}")
  get_filename_component(file ${library} NAME)
  foreach(line ${lines})
    string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" name "${line}")
    if(NOT name IN_LIST allowed)
      message(FATAL_ERROR "${file} needs ${name}, which a Linux desktop need not have: "
                          "link it into the library")
    endif()
  endforeach()
endfunction()

check_needed(${EXTENSION} "${c_library}")
check_needed(${HID_LIBRARY} "${c_library};libudev.so.1")

file(REMOVE_RECURSE ${DESTINATION})
file(MAKE_DIRECTORY ${DESTINATION})
foreach(license ${LICENSES})
  if(NOT EXISTS "${license}")
    message(FATAL_ERROR "licence text ${license} is missing")
  endif()
  file(COPY ${license} DESTINATION ${DESTINATION})
endforeach()
if(NOT EXISTS "${RULE}")
  message(FATAL_ERROR "the udev rule ${RULE} is missing")
endif()
file(COPY ${RULE} DESTINATION ${DESTINATION})

foreach(pair "${EXTENSION}=libMervakANE.so" "${HID_LIBRARY}=libpiehid.so.1")
  string(REGEX MATCH "^(.*)=([^=]+)$" _ "${pair}")
  execute_process(COMMAND ${STRIP} --strip-unneeded -o ${DESTINATION}/${CMAKE_MATCH_2} ${CMAKE_MATCH_1}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${STRIP} failed on ${CMAKE_MATCH_1}")
  endif()
endforeach()
file(GLOB contents RELATIVE ${DESTINATION} ${DESTINATION}/*)
string(REPLACE ";" ", " contents "${contents}")
message(STATUS "Linux package ${DESTINATION}: ${contents}")
