# The Windows layer of the build, read by the root CMakeLists.txt right after
# project() when the tree is built for Windows. It sets what every target
# shares and, once all folders are read, adds the package of the extension.
# Programs and DLLs side by side, as Windows finds DLLs next to the program.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# The GCC, C++ and winpthread runtimes are linked into every module, as Qt is
# (a static build), so that MervakANE.dll needs no DLL beside it.
add_link_options(-static)

# The same bytes wherever and whenever the tree is built: no link time in the
# DLLs' headers, and the source and build folders by fixed names in what the
# compiler writes of them.
add_link_options(-Wl,--no-insert-timestamp)
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)

# The architecture, as the toolchain file names it (x86 or x86-64): the
# package's folder and the extension package's platform are named by it.
if(NOT MERVAK_WINDOWS_ARCH)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(MERVAK_WINDOWS_ARCH x86-64)
  else()
    set(MERVAK_WINDOWS_ARCH x86)
  endif()
endif()
set(MERVAK_ANE_PLATFORM Windows-${MERVAK_WINDOWS_ARCH})

set(MERVAK_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package/windows-${MERVAK_WINDOWS_ARCH} CACHE PATH
    "Folder that receives MervakANE.dll and Qt's licence texts")

find_program(MERVAK_OBJDUMP NAMES ${CMAKE_OBJDUMP} REQUIRED)
find_program(MERVAK_STRIP NAMES ${CMAKE_STRIP} REQUIRED)

# The licence texts of the Qt linked into the extension, which ship with it
# (build-qt.sh installs them beside Qt).
set(MERVAK_QT_LICENSES)
foreach(license LICENSE.LGPL3 LICENSE.GPL3 copyright)
  list(APPEND MERVAK_QT_LICENSES ${MERVAK_QT_PREFIX}/licenses/Qt-${license}.txt)
endforeach()

function(mervak_windows_package)
  if(NOT TARGET MervakANE)
    return()
  endif()
  # Our PIEHID.DLL (piehid-hidapi/, when the hidapi source is given) goes beside
  # the extension, with hidapi's licence texts.
  set(hid_library "")
  set(what "MervakANE.dll and Qt's licence texts")
  if(TARGET piehid_hidapi)
    set(hid_library
      -DHID_LIBRARY=$<TARGET_FILE:piehid_hidapi>
      -DHIDAPI_LICENSE=${MERVAK_HIDAPI_SOURCE}/LICENSE-bsd.txt
      -DHIDAPI_COPYRIGHT=${MERVAK_HIDAPI_SOURCE}/debian/copyright)
    set(what "MervakANE.dll, PIEHID.DLL and the licence texts of Qt and hidapi")
  endif()
  add_custom_target(windows_package ALL
    COMMAND ${CMAKE_COMMAND}
      -DEXTENSION=$<TARGET_FILE:MervakANE>
      -DDESTINATION=${MERVAK_PACKAGE_DIR}
      "-DLICENSES=${MERVAK_QT_LICENSES}"
      -DOBJDUMP=${MERVAK_OBJDUMP}
      -DSTRIP=${MERVAK_STRIP}
      ${hid_library}
      -P ${CMAKE_SOURCE_DIR}/windows/PackageWindows.cmake
    DEPENDS MervakANE
    COMMENT "Packaging ${what} into ${MERVAK_PACKAGE_DIR}"
    VERBATIM)
  if(TARGET piehid_hidapi)
    add_dependencies(windows_package piehid_hidapi)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL mervak_windows_package)

# A module definition file for a DLL of ours, written once for 32-bit
# Windows, where a __stdcall function's name carries the size of its arguments
# (name@bytes). 64-bit Windows decorates no name (the calling convention
# keyword has no effect there): the build takes the file without the sizes, so
# that the import library names the functions as the callers' code does.
function(mervak_module_definition target definition)
  get_filename_component(definition ${definition} ABSOLUTE)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    get_filename_component(name ${definition} NAME)
    set(undecorated ${CMAKE_CURRENT_BINARY_DIR}/undecorated-${name})
    file(READ ${definition} text)
    string(REGEX REPLACE "([A-Za-z_][A-Za-z0-9_]*)@[0-9]+" "\\1" text "${text}")
    file(GENERATE OUTPUT ${undecorated} CONTENT "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${definition})
    set(definition ${undecorated})
  endif()
  target_sources(${target} PRIVATE ${definition})
endfunction()
