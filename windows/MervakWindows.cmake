# The Windows layer of the build, read right after project() when the tree is
# cross-built for Windows (cmake/toolchain-mingw32.cmake names it as
# CMAKE_PROJECT_MervakANE_INCLUDE). It sets what every target shares and, once
# all folders are read, adds the package of the extension.
if(NOT WIN32)
  return()
endif()

# Programs and DLLs side by side, as Windows finds DLLs next to the program.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# The GCC, C++ and winpthread runtimes are linked into every module, so that
# MervakANE.dll needs no runtime DLL beside it.
add_link_options(-static)

set(MERVAK_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package/windows-x86 CACHE PATH
    "Folder that receives MervakANE.dll and the DLLs it needs")

find_program(MERVAK_OBJDUMP NAMES ${CMAKE_OBJDUMP} i686-w64-mingw32-objdump REQUIRED)
find_program(MERVAK_STRIP NAMES ${CMAKE_STRIP} i686-w64-mingw32-strip REQUIRED)

# Where a DLL the extension needs may come from: Qt, and the compiler's own
# runtime DLLs (should a module still need one).
set(MERVAK_DLL_SEARCH_DIRS)
if(MERVAK_QT_PREFIX)
  list(APPEND MERVAK_DLL_SEARCH_DIRS ${MERVAK_QT_PREFIX}/bin)
endif()
foreach(runtime libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                  OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${runtime_path}" AND EXISTS "${runtime_path}")
    get_filename_component(runtime_dir ${runtime_path} DIRECTORY)
    list(APPEND MERVAK_DLL_SEARCH_DIRS ${runtime_dir})
  endif()
endforeach()
list(REMOVE_DUPLICATES MERVAK_DLL_SEARCH_DIRS)

function(mervak_windows_package)
  if(NOT TARGET MervakANE)
    return()
  endif()
  add_custom_target(windows_package ALL
    COMMAND ${CMAKE_COMMAND}
      -DEXTENSION=$<TARGET_FILE:MervakANE>
      -DDESTINATION=${MERVAK_PACKAGE_DIR}
      "-DSEARCH_DIRS=${MERVAK_DLL_SEARCH_DIRS}"
      -DOBJDUMP=${MERVAK_OBJDUMP}
      -DSTRIP=${MERVAK_STRIP}
      -P ${CMAKE_SOURCE_DIR}/windows/PackageWindows.cmake
    DEPENDS MervakANE
    COMMENT "Packaging MervakANE.dll and the DLLs it needs into ${MERVAK_PACKAGE_DIR}"
    VERBATIM)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL mervak_windows_package)
