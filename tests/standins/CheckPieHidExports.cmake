# Checks that the virtual HID library carries the soname libpiehid.so.1 and
# exports exactly the eight HID library functions and the control functions
# declared in its control header.
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objdump failed on ${LIBRARY}")
endif()
if(NOT headers MATCHES "SONAME[ \t]+libpiehid\\.so\\.1\n")
  message(FATAL_ERROR "soname is not libpiehid.so.1")
endif()

set(expected pieFindDevices pieOpenDevice pieRegisterReportHandler pieOutputReportLength
             pieFetchReport pieSendReport pieCloseDevice pieReleaseDevice)
file(STRINGS ${CONTROL_HEADER} declarations REGEX "^VPIE_API [^(]*vpie[A-Za-z]+\\(")
foreach(line ${declarations})
  string(REGEX MATCH "vpie[A-Za-z]+" name "${line}")
  list(APPEND expected ${name})
endforeach()

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(exported)
foreach(line ${lines})
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  list(APPEND exported ${name})
endforeach()

list(SORT expected)
list(SORT exported)
if(NOT exported STREQUAL expected)
  set(extra ${exported})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${exported})
  message(FATAL_ERROR "exports differ; not expected: ${extra}; missing: ${missing}")
endif()
list(LENGTH exported count)
message(STATUS "libpiehid.so.1 exports the ${count} expected names")
