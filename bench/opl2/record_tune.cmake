# Records the show's chip traffic as a VGM file for the benchmark. The recorder exits with 255 when
# the show ends on its --seconds break, so success is judged by the file it leaves.
file(REMOVE "${OUTPUT}")
execute_process(
  COMMAND "${RECORDER}" --seconds "${SECONDS}" --vgm "${OUTPUT}"
  OUTPUT_QUIET
  RESULT_VARIABLE result)
if(NOT EXISTS "${OUTPUT}")
  message(FATAL_ERROR "retrace-record wrote no ${OUTPUT} (exit ${result})")
endif()
