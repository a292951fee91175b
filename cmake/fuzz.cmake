# Fuzz targets under libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer. The main build may be
# gcc, which has no libFuzzer, so each fuzzer is compiled straight from its sources with clang when there
# is one, and ctest runs it from its committed seeds for a bounded number of runs.
# A cross build has no fuzzers: they run on the build machine.
if(NOT CMAKE_CROSSCOMPILING)
  find_program(QT_CLANGXX NAMES clang++ clang++-14)
endif()

# qt_add_fuzz_test(<test name> SEEDS <folder> RUNS <count> [MAX_LEN <bytes>]
#                  SOURCES <files...> [INCLUDES <folders...>] [DEPENDS <headers...>])
function(qt_add_fuzz_test name)
  if(NOT QT_CLANGXX)
    return()
  endif()
  cmake_parse_arguments(FUZZ "" "SEEDS;RUNS;MAX_LEN" "SOURCES;INCLUDES;DEPENDS" ${ARGN})
  if(NOT FUZZ_MAX_LEN)
    set(FUZZ_MAX_LEN 4096)
  endif()
  set(include_flags)
  foreach(folder IN LISTS FUZZ_INCLUDES)
    list(APPEND include_flags -I${folder})
  endforeach()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${name})
  set(fuzzer ${work}/${name})
  file(MAKE_DIRECTORY ${work})
  add_custom_command(
    OUTPUT ${fuzzer}
    COMMAND ${QT_CLANGXX} -std=c++20 -O1 -g -Wall -Wextra
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            ${include_flags} ${FUZZ_SOURCES} -o ${fuzzer}
    DEPENDS ${FUZZ_SOURCES} ${FUZZ_DEPENDS}
    COMMENT "Building the fuzzer ${name} with clang"
    VERBATIM
  )
  add_custom_target(${name} ALL DEPENDS ${fuzzer})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DFUZZER=${fuzzer} -DWORK=${work} -DSEEDS=${FUZZ_SEEDS} -DRUNS=${FUZZ_RUNS}
            -DMAX_LEN=${FUZZ_MAX_LEN} -P ${PROJECT_SOURCE_DIR}/cmake/run_fuzz.cmake
  )
endfunction()
