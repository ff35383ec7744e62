# Records the show's chip traffic as a VGM file for the benchmark; the recorder exits with 0 when
# the show ends on its --seconds break.
file(REMOVE "${OUTPUT}")
execute_process(
  COMMAND "${RECORDER}" --seconds "${SECONDS}" --vgm "${OUTPUT}"
  OUTPUT_QUIET
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT EXISTS "${OUTPUT}")
  message(FATAL_ERROR "retrace-record wrote no ${OUTPUT} (exit ${result})")
endif()
