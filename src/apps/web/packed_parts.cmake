# The page's WebAssembly (the show's and the maker's) and the JavaScript of the show's worker and
# of the maker, each
# gzip-compressed and in base 85 in an element of the page (packed.js inflates them): 40 % of their
# size in base64 alone. make_page.cmake takes them from here (PARTS_DIR).
set(retrace_packed_parts)
function(retrace_pack name input target)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}.packed)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DNODE=${retrace_node}
            "-DCUT_BEFORE_HEX=${ARGN}" -P ${CMAKE_CURRENT_LIST_DIR}/pack.cmake
    DEPENDS ${target} ${CMAKE_CURRENT_LIST_DIR}/pack.cmake
            ${CMAKE_CURRENT_LIST_DIR}/encode_base85.js
    COMMENT "Packing ${name} for the page"
    VERBATIM)
  set(retrace_packed_parts ${retrace_packed_parts} ${output} PARENT_SCOPE)
endfunction()
retrace_pack(module_wasm $<TARGET_FILE_DIR:retrace_web>/retrace_web.wasm retrace_web)
# The show's worker: the module's JavaScript and its driver, inflated into the worker's source.
retrace_pack(module_js ${CMAKE_CURRENT_BINARY_DIR}/retrace_web.min.js
             ${CMAKE_CURRENT_BINARY_DIR}/retrace_web.min.js)
retrace_pack(worker_js ${CMAKE_CURRENT_BINARY_DIR}/worker.js ${CMAKE_CURRENT_BINARY_DIR}/worker.js)
retrace_pack(maker_js ${CMAKE_CURRENT_BINARY_DIR}/retrace_maker.min.js
             ${CMAKE_CURRENT_BINARY_DIR}/retrace_maker.min.js)
retrace_pack(maker_wasm $<TARGET_FILE_DIR:retrace_maker>/retrace_maker.wasm retrace_maker)
# The build's DOS program up to its intro block (the signature "RETRACE INTRO\r\n\x1a"), which
# the maker puts a dropped intro after; none without clang.
if(RETRACE_WEB_DOS_COM)
  retrace_pack(dos_com ${RETRACE_WEB_DOS_COM} retrace_host_tools 5245545241434520494E54524F0D0A1A)
else()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/dos_com.packed "")
  list(APPEND retrace_packed_parts ${CMAKE_CURRENT_BINARY_DIR}/dos_com.packed)
endif()
