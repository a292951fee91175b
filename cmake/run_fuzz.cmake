# Runs a fuzzer from the committed seeds on a fresh work corpus: with a fixed seed and run count, every
# run explores the same inputs. The time limit is only a cap for slow machines.
file(REMOVE_RECURSE ${WORK}/corpus)
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/crashes)
execute_process(
  COMMAND ${FUZZER} -seed=1 -runs=${RUNS} -max_total_time=30 -max_len=${MAX_LEN}
          -artifact_prefix=${WORK}/crashes/ ${WORK}/corpus ${SEEDS}
  RESULT_VARIABLE result
)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "fuzzer ${FUZZER} failed (${result}); failing input in ${WORK}/crashes")
endif()
