# Checks the extension's dynamic symbol table and its dependencies:
# - it exports exactly `initializer` and `finalizer`;
# - its only undefined symbols outside the system libraries are the five FRE
#   functions that the host process provides;
# - it does not link the HID library (it is loaded at run time) and carries no
#   run-time search path into the build tree.
# In sanitizer builds the runtime's interceptors resolve many C library calls
# without a symbol version, so there only the presence of the five FRE
# functions is checked among the undefined symbols.
# Run as: cmake -DLIBRARY=<path> -DNM=<nm> -DREADELF=<readelf> [-DSANITIZED=ON]
#         -P CheckExtensionSymbols.cmake

foreach(var LIBRARY NM READELF)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

function(run_tool out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${rc}): ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Exports.
run_tool(defined ${NM} -D --defined-only ${LIBRARY})
string(REPLACE "\n" ";" defined_lines "${defined}")
set(exports "")
foreach(line IN LISTS defined_lines)
  if(line MATCHES "^[0-9a-fA-F]* +[A-Za-z] +([^ @]+)")
    list(APPEND exports "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT exports)
if(NOT exports STREQUAL "finalizer;initializer")
  message(FATAL_ERROR "exported symbols are [${exports}], expected [finalizer;initializer]")
endif()

# Undefined symbols: versioned ones come from the system libraries (glibc,
# libstdc++, libgcc, Qt), weak ones are optional hooks, sanitizer runtimes
# bring their own.
run_tool(undefined ${NM} -D --undefined-only ${LIBRARY})
string(REPLACE "\n" ";" undefined_lines "${undefined}")
set(foreign "")
foreach(line IN LISTS undefined_lines)
  if(NOT line MATCHES "^ *([A-Za-z]) +([^ ]+)$")
    continue()
  endif()
  set(kind "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  if(name MATCHES "@" OR kind STREQUAL "w" OR kind STREQUAL "v"
     OR name MATCHES "^__(asan|ubsan|tsan|lsan|sanitizer)_")
    continue()
  endif()
  list(APPEND foreign "${name}")
endforeach()
list(SORT foreign)
set(expected FREDispatchStatusEventAsync FREGetObjectAsBool FREGetObjectAsUint32
             FRENewObjectFromBool FRENewObjectFromUTF8)
if(SANITIZED)
  list(FILTER foreign INCLUDE REGEX "^FRE")
endif()
if(NOT foreign STREQUAL "${expected}")
  message(FATAL_ERROR "undefined non-system symbols are [${foreign}], expected [${expected}]")
endif()

# Dependencies.
run_tool(dynamic ${READELF} -d ${LIBRARY})
if(dynamic MATCHES "piehid")
  message(FATAL_ERROR "the extension links the HID library instead of loading it at run time")
endif()
if(dynamic MATCHES "\\((RPATH|RUNPATH)\\)")
  message(FATAL_ERROR "the extension carries a run-time search path:\n${dynamic}")
endif()

message(STATUS "extension symbols and dependencies as expected")
