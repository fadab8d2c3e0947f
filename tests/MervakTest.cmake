# mervak_add_test(name SOURCES a.cpp ... LIBRARIES lib ...)
# Builds one Qt Test program and registers it with CTest under the same name,
# <folder>_<what>: keypad_service, device_connection, standins_virtual_piehid.
function(mervak_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Core Qt5::Test ${T_LIBRARIES})
  mervak_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# mervak_test_qt_tsan_suppressions(target)
# In ThreadSanitizer builds, compiles the suppressions for Qt's own hand-over
# between threads into a test program that runs event loops on two threads.
function(mervak_test_qt_tsan_suppressions target)
  if(MERVAK_SANITIZE STREQUAL "thread")
    target_sources(${target} PRIVATE
      ${PROJECT_SOURCE_DIR}/tests/support/QtThreadSanitizerSuppressions.cpp)
  endif()
endfunction()
