# One file gzip-compressed and as base-85 text (INPUT to OUTPUT, with NODE running
# encode_base85.js), for an element of the page that packed.js inflates with the browser's
# DecompressionStream. zopfli writes the same format as gzip -9 in about 5 % less; base 85 takes
# 6 % less than base64.
# With CUT_BEFORE_HEX, only the part of INPUT before those bytes (which must be there once) is
# packed: the DOS program without its intro block, which the maker writes anew anyway.
find_program(ZOPFLI zopfli REQUIRED)  # scripts/deps.sh test
if(CUT_BEFORE_HEX)
  file(READ ${INPUT} hex HEX)
  string(TOLOWER "${CUT_BEFORE_HEX}" mark)
  string(FIND "${hex}" "${mark}" at)
  math(EXPR odd "${at} % 2")
  if(at EQUAL -1 OR odd)
    message(FATAL_ERROR "${INPUT}: its intro block's signature is not there")
  endif()
  math(EXPR bytes "${at} / 2")
  execute_process(COMMAND head -c ${bytes} ${INPUT} OUTPUT_FILE ${OUTPUT}.part
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cutting ${INPUT} failed")
  endif()
  set(INPUT ${OUTPUT}.part)
endif()
execute_process(COMMAND ${ZOPFLI} -c ${INPUT} OUTPUT_FILE ${OUTPUT}.gz RESULT_VARIABLE failed)
file(REMOVE ${OUTPUT}.part)
if(failed)
  message(FATAL_ERROR "zopfli ${INPUT} failed")
endif()
execute_process(COMMAND ${NODE} ${CMAKE_CURRENT_LIST_DIR}/encode_base85.js ${OUTPUT}.gz ${OUTPUT}
                RESULT_VARIABLE failed)
file(REMOVE ${OUTPUT}.gz)
if(failed)
  message(FATAL_ERROR "encoding ${INPUT} failed")
endif()
