# Assembles the Windows package: MervakANE.dll, stripped, and the licence
# texts of the Qt linked into it. The DLL must need nothing but Windows' own
# DLLs and the AIR runtime ("Adobe AIR.dll"): an installed application loads it
# by full path from a folder Windows never searches for its dependencies, so
# any other DLL it imports refuses the package. With HID_LIBRARY, our
# PIEHID.DLL goes beside it, stripped, needing Windows' own DLLs only, with
# the licence texts of the hidapi inside it: hidapi's LICENSE-bsd.txt (the
# licence we take it under) as hidapi-LICENSE.txt and Debian's debian/copyright
# of hidapi as hidapi-copyright.txt.
#   cmake -DEXTENSION=<MervakANE.dll> -DDESTINATION=<folder> -DLICENSES=<a;b>
#         -DOBJDUMP=<objdump> -DSTRIP=<strip>
#         [-DHID_LIBRARY=<PIEHID.DLL> -DHIDAPI_LICENSE=<LICENSE-bsd.txt>
#          -DHIDAPI_COPYRIGHT=<debian/copyright>] -P PackageWindows.cmake
cmake_minimum_required(VERSION 3.16)
foreach(var EXTENSION DESTINATION LICENSES OBJDUMP STRIP)
  if(NOT ${var})
    message(FATAL_ERROR "PackageWindows.cmake needs ${var}")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/WindowsSystemDlls.cmake)
set(runtime_dlls "adobe air.dll")

function(imports_of module result)
  execute_process(COMMAND ${OBJDUMP} -p ${module}
                  OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${module} failed")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
  set(names "")
  foreach(line ${lines})
    string(REGEX REPLACE "DLL Name: " "" name "${line}")
    string(STRIP "${name}" name)
    list(APPEND names "${name}")
  endforeach()
  set(${result} "${names}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${DESTINATION})
file(MAKE_DIRECTORY ${DESTINATION})

# Refuses a module that imports a DLL neither Windows nor `allowed` provides.
function(check_imports module allowed)
  imports_of(${module} names)
  get_filename_component(file ${module} NAME)
  foreach(name ${names})
    string(TOLOWER "${name}" key)
    if(NOT key IN_LIST system_dlls AND NOT key IN_LIST allowed)
      message(FATAL_ERROR "${file} needs ${name}, which Windows does not provide: "
                          "link it into ${file}")
    endif()
  endforeach()
endfunction()

check_imports(${EXTENSION} "${runtime_dlls}")
if(HID_LIBRARY)
  foreach(var HIDAPI_LICENSE HIDAPI_COPYRIGHT)
    if(NOT EXISTS "${${var}}")
      message(FATAL_ERROR "PackageWindows.cmake: ${var} (\"${${var}}\") is missing")
    endif()
  endforeach()
  check_imports(${HID_LIBRARY} "")
endif()

foreach(license ${LICENSES})
  if(NOT EXISTS "${license}")
    message(FATAL_ERROR "licence text ${license} is missing")
  endif()
  file(COPY ${license} DESTINATION ${DESTINATION})
endforeach()

function(strip_into module name)
  execute_process(COMMAND ${STRIP} --strip-unneeded -o ${DESTINATION}/${name} ${module}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${STRIP} failed on ${module}")
  endif()
endfunction()

get_filename_component(extension_name ${EXTENSION} NAME)
strip_into(${EXTENSION} ${extension_name})
if(HID_LIBRARY)
  # The name the extension loads it by.
  strip_into(${HID_LIBRARY} PIEHID.DLL)
  configure_file(${HIDAPI_LICENSE} ${DESTINATION}/hidapi-LICENSE.txt COPYONLY)
  configure_file(${HIDAPI_COPYRIGHT} ${DESTINATION}/hidapi-copyright.txt COPYONLY)
endif()
file(GLOB contents RELATIVE ${DESTINATION} ${DESTINATION}/*)
string(REPLACE ";" ", " contents "${contents}")
message(STATUS "Windows package ${DESTINATION}: ${contents}")
