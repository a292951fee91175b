# qt_add_gtest(<target>): registers a GoogleTest program with ctest. On the build machine each test case
# is a ctest test of its own; a cross-built program runs under Wine, whose start costs seconds, so there the
# program is one ctest test that runs all its cases. Further arguments (PROPERTIES ...) go to the per-case
# tests of the build machine.
function(qt_add_gtest target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST ${ARGN})
  endif()
endfunction()
