# The Linux package layer, read by the root CMakeLists.txt right after project()
# when linux/build.sh builds the package with a static Qt (MERVAK_QT_PREFIX).
# libMervakANE.so links that Qt Core in, with the C++ and GCC runtimes, and
# keeps all their symbols inside; libpiehid.so.1 takes the same runtimes in.
# Once all folders are read, the package folder is added: the two libraries,
# the udev rule for the keypads and the licence texts of what they carry.
set(MERVAK_QT_PREFIX "${MERVAK_QT_PREFIX}" CACHE PATH
    "Static Qt Core for the Linux package (linux/build-qt.sh)")
list(PREPEND CMAKE_PREFIX_PATH ${MERVAK_QT_PREFIX})
set(MERVAK_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package/linux-x86-64 CACHE PATH
    "Folder that receives libMervakANE.so, libpiehid.so.1, the udev rule and the licence texts")

# The same bytes wherever the tree is checked out: the debug information names
# the source and build folders by fixed names. Stripping drops it, but the
# build id in the libraries is computed over it.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)

find_program(MERVAK_READELF NAMES ${CMAKE_READELF} readelf REQUIRED)
find_program(MERVAK_STRIP NAMES ${CMAKE_STRIP} strip REQUIRED)

# The licence texts of the Qt linked into the extension (linux/build-qt.sh
# installs them beside Qt) and of hidapi, linked into libpiehid.so.1 (its build
# puts them beside the library).
set(MERVAK_PACKAGE_LICENSES)
foreach(license LICENSE.LGPL3 LICENSE.GPL3 copyright)
  list(APPEND MERVAK_PACKAGE_LICENSES ${MERVAK_QT_PREFIX}/licenses/Qt-${license}.txt)
endforeach()
foreach(license LICENSE copyright)
  list(APPEND MERVAK_PACKAGE_LICENSES $<TARGET_FILE_DIR:piehid_hidapi>/hidapi-${license}.txt)
endforeach()

function(mervak_linux_package)
  foreach(target MervakANE piehid_hidapi)
    if(NOT TARGET ${target})
      message(FATAL_ERROR "The Linux package needs the target ${target}")
    endif()
    # Archive members (Qt, the C++ runtime) keep their symbols hidden, and
    # every reference inside the library binds inside it: another Qt or C++
    # runtime in the process never meets ours. Unused sections go.
    target_link_options(${target} PRIVATE
      -static-libstdc++ -static-libgcc
      -Wl,--exclude-libs,ALL -Wl,-Bsymbolic -Wl,--gc-sections -Wl,--as-needed)
  endforeach()
  # hidapi inside libpiehid.so.1, from its source.
  if(NOT MERVAK_HIDAPI_SOURCE)
    message(FATAL_ERROR "The Linux package needs MERVAK_HIDAPI_SOURCE (tools/hidapi-source.sh)")
  endif()
  add_custom_target(linux_package ALL
    COMMAND ${CMAKE_COMMAND}
      -DEXTENSION=$<TARGET_FILE:MervakANE>
      -DHID_LIBRARY=$<TARGET_SONAME_FILE:piehid_hidapi>
      -DDESTINATION=${MERVAK_PACKAGE_DIR}
      -DRULE=${CMAKE_SOURCE_DIR}/piehid-hidapi/70-mervak-keypads.rules
      "-DLICENSES=${MERVAK_PACKAGE_LICENSES}"
      -DREADELF=${MERVAK_READELF}
      -DSTRIP=${MERVAK_STRIP}
      -P ${CMAKE_SOURCE_DIR}/linux/PackageLinux.cmake
    DEPENDS MervakANE piehid_hidapi
    COMMENT "Packaging libMervakANE.so, libpiehid.so.1, the udev rule and the licence texts into ${MERVAK_PACKAGE_DIR}"
    VERBATIM)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL mervak_linux_package)
