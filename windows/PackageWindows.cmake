# Assembles the Windows package: MervakANE.dll, stripped, and the licence
# texts of the Qt linked into it. The DLL must need nothing but Windows' own
# DLLs and the AIR runtime ("Adobe AIR.dll"): an installed application loads it
# by full path from a folder Windows never searches for its dependencies, so
# any other DLL it imports refuses the package.
#   cmake -DEXTENSION=<MervakANE.dll> -DDESTINATION=<folder> -DLICENSES=<a;b>
#         -DOBJDUMP=<objdump> -DSTRIP=<strip> -P PackageWindows.cmake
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

imports_of(${EXTENSION} names)
get_filename_component(extension_file ${EXTENSION} NAME)
foreach(name ${names})
  string(TOLOWER "${name}" key)
  if(NOT key IN_LIST system_dlls AND NOT key IN_LIST runtime_dlls)
    message(FATAL_ERROR "${extension_file} needs ${name}, which Windows does not provide: "
                        "link it into the extension")
  endif()
endforeach()

foreach(license ${LICENSES})
  if(NOT EXISTS "${license}")
    message(FATAL_ERROR "licence text ${license} is missing")
  endif()
  file(COPY ${license} DESTINATION ${DESTINATION})
endforeach()

get_filename_component(extension_name ${EXTENSION} NAME)
execute_process(COMMAND ${STRIP} --strip-unneeded -o ${DESTINATION}/${extension_name} ${EXTENSION}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${STRIP} failed on ${EXTENSION}")
endif()
file(GLOB contents RELATIVE ${DESTINATION} ${DESTINATION}/*)
string(REPLACE ";" ", " contents "${contents}")
message(STATUS "Windows package ${DESTINATION}: ${contents}")
