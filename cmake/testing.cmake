# qt_add_gtest(<target>): registers a GoogleTest program with ctest. On the build machine each test case
# is a ctest test of its own; a cross-built program runs under Wine, whose start costs seconds, so there the
# program is one ctest test that runs all its cases. Further arguments (PROPERTIES ...) go to the per-case
# tests of the build machine.
#
# Under Wine every test needs the prefix made first: programs started while another one makes it find a
# half-made prefix. One setup test makes it and waits for Wine to settle; the others require it.
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(QT_WINEBOOT wineboot REQUIRED)
  find_program(QT_WINESERVER wineserver REQUIRED)
  # A program that crashes prints its backtrace to the test's log instead of waiting on a dialog.
  add_test(NAME wine_prefix
    COMMAND sh -c "\"$0\" -u && \"$2\" reg add 'HKCU\\Software\\Wine\\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f && \"$1\" -w"
            ${QT_WINEBOOT} ${QT_WINESERVER} ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix)
endif()

function(qt_add_gtest target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    if(CMAKE_CROSSCOMPILING_EMULATOR)
      set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED wine_prefix)
    endif()
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST ${ARGN})
  endif()
endfunction()
