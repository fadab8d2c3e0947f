# The export files of our HID libraries, made from the one table of the eight
# functions, abi/PieHidFunctionTable.h (a row a line:
#   PIEHID_FUNCTION(Name, member, ordinal, argumentBytes, parameters, arguments)).
set(MERVAK_PIEHID_TABLE ${PROJECT_SOURCE_DIR}/abi/PieHidFunctionTable.h)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${MERVAK_PIEHID_TABLE})

# MERVAK_PIEHID_NAMES (pieFindDevices ...), MERVAK_PIEHID_ORDINALS and
# MERVAK_PIEHID_BYTES, in the table's order.
function(mervak_piehid_functions)
  file(STRINGS ${MERVAK_PIEHID_TABLE} rows
       REGEX "^PIEHID_FUNCTION\\([A-Za-z]+, *[A-Za-z]+, *[0-9]+, *[0-9]+,")
  set(names "")
  set(ordinals "")
  set(bytes "")
  foreach(row IN LISTS rows)
    string(REGEX MATCH "^PIEHID_FUNCTION\\(([A-Za-z]+), *[A-Za-z]+, *([0-9]+), *([0-9]+)," _ "${row}")
    list(APPEND names pie${CMAKE_MATCH_1})
    list(APPEND ordinals ${CMAKE_MATCH_2})
    list(APPEND bytes ${CMAKE_MATCH_3})
  endforeach()
  list(LENGTH names count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${MERVAK_PIEHID_TABLE}: no PIEHID_FUNCTION rows")
  endif()
  set(MERVAK_PIEHID_NAMES ${names} PARENT_SCOPE)
  set(MERVAK_PIEHID_ORDINALS ${ordinals} PARENT_SCOPE)
  set(MERVAK_PIEHID_BYTES ${bytes} PARENT_SCOPE)
endfunction()

# Writes `path` only when its text changes, so that a new configure relinks nothing.
function(mervak_write_if_changed path text)
  set(old "")
  if(EXISTS ${path})
    file(READ ${path} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${path} "${text}")
  endif()
endfunction()

# A module definition file for "PIEHID.DLL": the eight functions by ordinal
# only, decorated as __stdcall symbols are on 32-bit x86 (pieFindDevices@12;
# mervak_module_definition and DECORATE OFF drop the sizes for x86-64), then
# the names given after NAMES, exported by name.
# mervak_piehid_def(PATH [DECORATE ON|OFF] [NAMES name...])
function(mervak_piehid_def path)
  cmake_parse_arguments(D "" "DECORATE" "NAMES" ${ARGN})
  if(NOT DEFINED D_DECORATE)
    set(D_DECORATE ON)
  endif()
  mervak_piehid_functions()
  set(text "; Made from abi/PieHidFunctionTable.h by cmake/MervakPieHid.cmake.\nLIBRARY PIEHID\nEXPORTS\n")
  foreach(name ordinal bytes IN ZIP_LISTS MERVAK_PIEHID_NAMES MERVAK_PIEHID_ORDINALS MERVAK_PIEHID_BYTES)
    if(D_DECORATE)
      string(APPEND name "@${bytes}")
    endif()
    string(APPEND text "    ${name} @${ordinal} NONAME\n")
  endforeach()
  foreach(name IN LISTS D_NAMES)
    string(APPEND text "    ${name}\n")
  endforeach()
  mervak_write_if_changed(${path} "${text}")
endfunction()

# A version script for libpiehid.so.1: the eight functions and the patterns
# given after PATTERNS global, everything else local.
# mervak_piehid_version_script(PATH [PATTERNS pattern...])
function(mervak_piehid_version_script path)
  cmake_parse_arguments(V "" "" "PATTERNS" ${ARGN})
  mervak_piehid_functions()
  set(text "{\n  global:\n")
  foreach(name IN LISTS MERVAK_PIEHID_NAMES V_PATTERNS)
    string(APPEND text "    ${name};\n")
  endforeach()
  string(APPEND text "  local:\n    *;\n};\n")
  mervak_write_if_changed(${path} "${text}")
endfunction()
