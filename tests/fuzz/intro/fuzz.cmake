# The fuzz targets of the intro file and the picture path, built in the fuzz configuration that
# ../fuzz.cmake sets up (build/<preset>/fuzz) and run from the default build.
set(make_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})

if(RETRACE_FUZZ)
  foreach(target fuzz_intro fuzz_picture)
    add_executable(${target} ${make_fuzz_dir}/${target}.cpp)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  endforeach()
  target_link_libraries(fuzz_intro PRIVATE retrace_intro_block)
  target_link_libraries(fuzz_picture PRIVATE retrace_make_picture)
  return()
endif()

if(RETRACE_SANITIZE OR NOT TARGET play_fuzz_build)
  return()
endif()

# Seeds: the tests' own intro as a .intro file, and PNG pictures of each colour type.
set(make_fuzz_seeds ${CMAKE_CURRENT_BINARY_DIR}/fuzz_intro_seeds)
set(make_fuzz_seed ${make_fuzz_seeds}/own.intro)
add_custom_command(OUTPUT ${make_fuzz_seed}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${make_fuzz_seeds}
  COMMAND retrace-make ${CMAKE_SOURCE_DIR}/tests/apps/make/own_intro -o ${make_fuzz_seed}
  DEPENDS retrace-make
  VERBATIM)
add_custom_target(make_fuzz_seeds ALL DEPENDS ${make_fuzz_seed})
set(picture_fuzz_seeds ${make_fuzz_dir}/picture_seeds)

foreach(target intro picture)
  set(binary ${CMAKE_BINARY_DIR}/fuzz/tests/fuzz/fuzz_${target})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/fuzz_${target}_work)
  if(target STREQUAL intro)
    set(seeds ${make_fuzz_seeds})
  else()
    set(seeds ${picture_fuzz_seeds})
  endif()
  # A picture at the decode's bound takes a few hundred MB to decode and place; ASan's quarantine
  # (256 MB by default) keeping the freed buffers of several such runs took the fuzzer over its
  # RSS limit now and then, so it keeps less of them.
  add_test(NAME make_${target}_fuzz
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=32
            sh -c "mkdir -p '${work}' && exec '${binary}' -max_total_time=15 -timeout=5 -rss_limit_mb=2048 -max_len=131072 -print_final_stats=1 -artifact_prefix='${work}/' '${work}' '${seeds}'")
endforeach()
