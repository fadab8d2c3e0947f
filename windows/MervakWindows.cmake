# The Windows layer of the build, read by the root CMakeLists.txt right after
# project() when the tree is built for Windows. It sets what every target
# shares and, once all folders are read, adds the package of the extension.
# Programs and DLLs side by side, as Windows finds DLLs next to the program.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# The GCC, C++ and winpthread runtimes are linked into every module, as Qt is
# (a static build), so that MervakANE.dll needs no DLL beside it.
add_link_options(-static)

set(MERVAK_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package/windows-x86 CACHE PATH
    "Folder that receives MervakANE.dll and Qt's licence texts")

find_program(MERVAK_OBJDUMP NAMES ${CMAKE_OBJDUMP} i686-w64-mingw32-objdump REQUIRED)
find_program(MERVAK_STRIP NAMES ${CMAKE_STRIP} i686-w64-mingw32-strip REQUIRED)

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
