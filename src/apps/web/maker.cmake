# The page's maker (web_maker.cpp, maker.js): retrace-make's readers and checks as a WebAssembly
# module of their own, built for size and carried in the page compressed, loaded only when an
# intro is dropped on it. Its C libraries are Debian's, built with emscripten by deps/build_deps.sh
# into build/web/deps (kept between builds).
set(retrace_deps_dir ${CMAKE_BINARY_DIR}/deps)
set(retrace_deps_libs ${retrace_deps_dir}/lib/libimagequant.a ${retrace_deps_dir}/lib/libpng16.a
                      ${retrace_deps_dir}/lib/libz.a)
add_custom_command(
  OUTPUT ${retrace_deps_libs}
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/deps/build_deps.sh ${retrace_deps_dir}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/deps/build_deps.sh
  COMMENT "Building zlib, libpng and libimagequant from Debian's sources with emscripten"
  VERBATIM)
add_custom_target(retrace_maker_deps DEPENDS ${retrace_deps_libs})

set(retrace_maker_sources
  ${CMAKE_CURRENT_LIST_DIR}/web_maker.cpp
  ${CMAKE_SOURCE_DIR}/src/problem/problem.cpp
  ${CMAKE_SOURCE_DIR}/src/host/console/input_file.cpp
  ${CMAKE_SOURCE_DIR}/src/host/console/program_start.cpp
  ${CMAKE_SOURCE_DIR}/src/host/console/shown_text.cpp
  ${CMAKE_SOURCE_DIR}/src/host/console/unicode_text.cpp
  ${CMAKE_SOURCE_DIR}/src/host/intro/intro_sources.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/intro/picture_input.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/intro/program_images.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/intro/picture_quantise.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/intro/settings_file.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/intro/png_files.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/intro/text_file.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/intro/picture_reader.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/intro/font_reader.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/intro/pages_reader.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/radtext/note_names.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/radtext/text_parser.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/radtext/encoder.cpp)
# toml++ (header-only) from Debian's package: its folder alone, not the rest of /usr/include, with
# its floats read without streams (toml_for_maker.cmake).
set(retrace_toml_dir ${CMAKE_BINARY_DIR}/toml_include)
execute_process(COMMAND ${CMAKE_COMMAND} -DTOML_DIR=/usr/include/toml++
                        -DOUTPUT=${retrace_toml_dir}/toml++
                        -P ${CMAKE_CURRENT_LIST_DIR}/toml_for_maker.cmake
                COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_LIST_DIR}/toml_for_maker.cmake /usr/include/toml++/impl/parser.inl)
# The built-in intro's sources, so that a file dropped alone replaces that part of it (the tune
# as its notation: the module would only be compared with it).
set(retrace_maker_builtin_cpp ${CMAKE_CURRENT_BINARY_DIR}/maker_builtin_sources.cpp)
set(retrace_maker_builtin_names picture.png font.txt pages.txt tune.radtext)
set(retrace_maker_builtin_files
  ${CMAKE_SOURCE_DIR}/src/assets/picture.png
  ${CMAKE_SOURCE_DIR}/src/assets/font.txt
  ${CMAKE_SOURCE_DIR}/src/assets/pages.txt
  ${CMAKE_SOURCE_DIR}/src/assets/tune.radtext)
add_custom_command(
  OUTPUT ${retrace_maker_builtin_cpp}
  COMMAND ${CMAKE_COMMAND} "-DNAMES=${retrace_maker_builtin_names}"
          "-DFILES=${retrace_maker_builtin_files}" -DOUTPUT=${retrace_maker_builtin_cpp}
          -P ${CMAKE_SOURCE_DIR}/src/host/intro/embed_files.cmake
  DEPENDS ${retrace_maker_builtin_files} ${CMAKE_SOURCE_DIR}/src/host/intro/embed_files.cmake
  COMMENT "Embedding the built-in intro's sources for the page's maker"
  VERBATIM)
list(APPEND retrace_maker_sources ${retrace_maker_builtin_cpp})
add_executable(retrace_maker ${retrace_maker_sources})
# No exceptions: the readers return their problems, and only the notation's encoder for texts
# known to be right (EncodeModuleText, which the maker never calls) throws. Without the unwinding
# code that emscripten's exceptions put around every call that could throw, it takes less room.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/web_maker.cpp
  ${CMAKE_SOURCE_DIR}/src/problem/problem.cpp
  ${CMAKE_SOURCE_DIR}/src/host/intro/intro_sources.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/intro/png_files.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/intro/text_file.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/intro/picture_reader.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/intro/font_reader.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/intro/pages_reader.cpp
  ${CMAKE_SOURCE_DIR}/src/host/console/input_file.cpp
  ${CMAKE_SOURCE_DIR}/src/host/console/program_start.cpp
  ${CMAKE_SOURCE_DIR}/src/host/console/unicode_text.cpp
  ${CMAKE_SOURCE_DIR}/src/host/console/shown_text.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/intro/picture_input.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/intro/program_images.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/intro/picture_quantise.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/intro/settings_file.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/radtext/note_names.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/radtext/text_parser.cpp
  ${retrace_maker_builtin_cpp}
  TARGET_DIRECTORY retrace_maker PROPERTIES COMPILE_OPTIONS -fno-exceptions)
add_dependencies(retrace_maker retrace_maker_deps)
target_include_directories(retrace_maker SYSTEM PRIVATE ${retrace_toml_dir})
# Its integers written with to_chars, not a string stream (toml++ turns that off for emscripten,
# whose libc++ once lacked it).
target_compile_definitions(retrace_maker PRIVATE TOML_INT_CHARCONV=1)
target_include_directories(retrace_maker PRIVATE ${retrace_deps_dir}/include)
target_compile_options(retrace_maker PRIVATE -Oz -flto)
target_link_libraries(retrace_maker PRIVATE retrace_intro_block ${retrace_deps_libs})
target_link_options(retrace_maker PRIVATE
  -Oz -flto
  -sMODULARIZE
  -sEXPORT_NAME=RetraceMakerModule
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH  # a large picture is decoded whole (at most 64 MiB as RGBA)
  -sMAXIMUM_MEMORY=268435456
  -sMALLOC=emmalloc  # the smaller allocator: a few large blocks for the picture, nothing hot
  -sINCOMING_MODULE_JS_API=['wasmBinary']
  "-sEXPORTED_RUNTIME_METHODS=['ccall','UTF8ToString','HEAPU8','FS']")
