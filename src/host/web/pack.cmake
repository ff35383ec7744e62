# One file gzip-compressed and in base64 (INPUT to OUTPUT), for an element of the page that
# packed.js inflates with the browser's DecompressionStream.
find_program(GZIP gzip REQUIRED)
find_program(BASE64 base64 REQUIRED)
execute_process(COMMAND ${GZIP} -9 -n -c ${INPUT} OUTPUT_FILE ${OUTPUT}.gz RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${INPUT} failed")
endif()
execute_process(COMMAND ${BASE64} -w 0 ${OUTPUT}.gz OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE failed)
file(REMOVE ${OUTPUT}.gz)
if(failed)
  message(FATAL_ERROR "base64 ${INPUT} failed")
endif()
