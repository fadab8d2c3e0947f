# Assembles the Windows package: MervakANE.dll and exactly the DLLs it needs
# beside it, found by walking the import tables. Windows' own DLLs and the AIR
# runtime ("Adobe AIR.dll") are provided by the machine and left out; any other
# DLL must be found in SEARCH_DIRS, or the package is refused.
#   cmake -DEXTENSION=<MervakANE.dll> -DDESTINATION=<folder> -DSEARCH_DIRS=<a;b>
#         -DOBJDUMP=<objdump> -DSTRIP=<strip> -P PackageWindows.cmake
cmake_minimum_required(VERSION 3.16)
foreach(var EXTENSION DESTINATION OBJDUMP STRIP)
  if(NOT ${var})
    message(FATAL_ERROR "PackageWindows.cmake needs ${var}")
  endif()
endforeach()

# Lower-case names of the Windows DLLs a 32-bit Windows 7 machine has.
set(system_dlls
  advapi32.dll comdlg32.dll crypt32.dll dbghelp.dll gdi32.dll imm32.dll iphlpapi.dll
  kernel32.dll mpr.dll msvcrt.dll netapi32.dll ntdll.dll ole32.dll oleaut32.dll
  psapi.dll rpcrt4.dll secur32.dll setupapi.dll shell32.dll shlwapi.dll user32.dll
  userenv.dll uuid.dll version.dll winmm.dll ws2_32.dll wsock32.dll)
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

set(pending ${EXTENSION})
set(packaged "")
while(pending)
  list(POP_FRONT pending module)
  imports_of(${module} names)
  foreach(name ${names})
    string(TOLOWER "${name}" key)
    if(key IN_LIST system_dlls OR key IN_LIST runtime_dlls OR key IN_LIST packaged)
      continue()
    endif()
    set(found "")
    foreach(dir ${SEARCH_DIRS})
      if(EXISTS "${dir}/${name}")
        set(found "${dir}/${name}")
        break()
      endif()
    endforeach()
    if(NOT found)
      get_filename_component(from ${module} NAME)
      message(FATAL_ERROR "${from} needs ${name}, which is neither a Windows DLL nor in: ${SEARCH_DIRS}")
    endif()
    file(COPY ${found} DESTINATION ${DESTINATION})
    list(APPEND packaged ${key})
    list(APPEND pending ${found})
  endforeach()
endwhile()

get_filename_component(extension_name ${EXTENSION} NAME)
execute_process(COMMAND ${STRIP} --strip-unneeded -o ${DESTINATION}/${extension_name} ${EXTENSION}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${STRIP} failed on ${EXTENSION}")
endif()
file(GLOB contents RELATIVE ${DESTINATION} ${DESTINATION}/*)
string(REPLACE ";" ", " contents "${contents}")
message(STATUS "Windows package ${DESTINATION}: ${contents}")
