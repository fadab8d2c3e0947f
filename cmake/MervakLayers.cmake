# The layers of the tree, declared once: each product folder, the folders it
# builds on, the CMake targets it makes and the headers it offers the folders
# above it. Every other header of a folder that offers some is its own and
# named *_p.h, as in Qt.
#
# The build holds the declaration:
# - at configure time, a target links only targets of the layers its own
#   builds on (mervak_check_layer_links, at the end of the top-level list);
# - at build time, target mervak_include_layers (cmake/MervakIncludeCheck.cmake)
#   refuses an include in a product folder that names another folder of the
#   tree it does not build on, or a header that folder does not offer (a
#   private one above all), a private header not named *_p.h, and a README
#   whose layer paragraph says other than this declaration.
# Includes name their folder from the tree root ("abi/PieHid.h"). Tests,
# benchmarks and fuzz targets are no layer: they may look inside any folder.
#
# mervak_layer(FOLDER [ON FOLDER...] [TARGETS TARGET...] [PUBLIC HEADER...])
macro(mervak_layer folder)
  cmake_parse_arguments(_layer "" "" "ON;TARGETS;PUBLIC" ${ARGN})
  list(APPEND MERVAK_LAYERS ${folder})
  set(MERVAK_LAYER_${folder}_ON ${_layer_ON})
  set(MERVAK_LAYER_${folder}_TARGETS ${_layer_TARGETS})
  set(MERVAK_LAYER_${folder}_PUBLIC ${_layer_PUBLIC})
endmacro()

set(MERVAK_LAYERS "")
mervak_layer(abi
  TARGETS mervak_abi
  PUBLIC FreRuntime.h PieHid.h PieHidFunctionTable.h MervakProtocol.h)
mervak_layer(QsLog ON abi
  TARGETS QsLog
  PUBLIC QsLog.h QsLogLevel.h QsLogDest.h QsLogDestConsole.h QsLogDestFile.h QsLogFile.h
         QsLogRotation.h QsLogDestFunctor.h QsLogLineLayout.h)
mervak_layer(device ON abi QsLog
  TARGETS mervak_device
  PUBLIC IXKeyDevice.h XKeysDeviceWin.h KeypadStatus.h)
mervak_layer(keypad ON device QsLog abi
  TARGETS mervak_keypad
  PUBLIC KeypadManager.h)
mervak_layer(bridge ON keypad device QsLog abi
  TARGETS mervak_bridge MervakANE
  PUBLIC ExtensionEntryPoints.h NativeFunctionNames.h)
mervak_layer(standins ON abi
  TARGETS air_standin piehid
  PUBLIC air/AirStandin.h piehid/VirtualPieHid.h)
mervak_layer(piehid-hidapi ON abi
  TARGETS piehid_hidapi_core piehid_hidapi)
mervak_layer(host ON standins bridge abi
  TARGETS mervak_host_core mervak-host)

# The README's sentence on the layers, as the declaration has it.
function(mervak_layer_sentence out)
  set(items "")
  foreach(folder IN LISTS MERVAK_LAYERS)
    if(MERVAK_LAYER_${folder}_ON)
      string(REPLACE ";" ", " below "${MERVAK_LAYER_${folder}_ON}")
      list(APPEND items "`${folder}` (${below})")
    else()
      list(APPEND items "`${folder}` under everything")
    endif()
  endforeach()
  string(REPLACE ";" "; " text "${items}")
  set(${out} "Each product folder builds only on those below it: ${text}." PARENT_SCOPE)
endfunction()

# The layer a target belongs to, or an empty text.
function(mervak_layer_of_target target out)
  set(${out} "" PARENT_SCOPE)
  foreach(folder IN LISTS MERVAK_LAYERS)
    if(target IN_LIST MERVAK_LAYER_${folder}_TARGETS)
      set(${out} ${folder} PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# Each declared target links only targets of its own layer and of those it
# builds on.
function(mervak_check_layer_links)
  set(wrong "")
  foreach(folder IN LISTS MERVAK_LAYERS)
    foreach(target IN LISTS MERVAK_LAYER_${folder}_TARGETS)
      if(NOT TARGET ${target})
        continue()
      endif()
      get_target_property(kind ${target} TYPE)
      if(kind STREQUAL "INTERFACE_LIBRARY")
        get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
      else()
        get_target_property(links ${target} LINK_LIBRARIES)
      endif()
      foreach(link IN LISTS links)
        mervak_layer_of_target("${link}" below)
        if(below AND NOT below STREQUAL folder AND NOT below IN_LIST MERVAK_LAYER_${folder}_ON)
          list(APPEND wrong "${target} (${folder}) links ${link} (${below})")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(wrong)
    string(REPLACE ";" "\n  " wrong "${wrong}")
    message(FATAL_ERROR "Links past the layers of cmake/MervakLayers.cmake:\n  ${wrong}")
  endif()
endfunction()

# Target mervak_include_layers: the include check, again whenever a product
# source, the README or this declaration changes.
function(mervak_add_include_check)
  set(sources "")
  foreach(folder IN LISTS MERVAK_LAYERS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp
      ${PROJECT_SOURCE_DIR}/${folder}/*.c)
    list(APPEND sources ${found})
  endforeach()
  set(stamp ${CMAKE_BINARY_DIR}/mervak_include_layers.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DMERVAK_TREE=${PROJECT_SOURCE_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/MervakIncludeCheck.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/README.md
            ${PROJECT_SOURCE_DIR}/cmake/MervakLayers.cmake
            ${PROJECT_SOURCE_DIR}/cmake/MervakIncludeCheck.cmake
    COMMENT "Checking the includes against the layers"
    VERBATIM)
  add_custom_target(mervak_include_layers ALL DEPENDS ${stamp})
endfunction()
