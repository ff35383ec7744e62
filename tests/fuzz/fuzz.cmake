# The fuzz targets (modules, chip logs; and those of intro/) are built by clang with libFuzzer, ASan and UBSan, in a
# configuration of its own (the main build uses g++): the default build configures this tree again
# under build/<preset>/fuzz with RETRACE_FUZZ on and builds only the fuzz targets there.
set(play_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})

if(RETRACE_FUZZ)
  add_executable(fuzz_module ${play_fuzz_dir}/fuzz_module.cpp)
  target_compile_options(fuzz_module PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_module PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_module PRIVATE retrace_module_player)
  add_executable(fuzz_vgm ${play_fuzz_dir}/fuzz_vgm.cpp)
  target_compile_options(fuzz_vgm PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_vgm PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_vgm PRIVATE retrace_chip_view retrace_vgm retrace_opl2)
  foreach(format dro imf)
    add_executable(fuzz_${format} ${play_fuzz_dir}/fuzz_${format}.cpp)
    target_compile_options(fuzz_${format} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${format} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${format} PRIVATE retrace_vgm retrace_opl2)
  endforeach()
  return()
endif()

# Only the default preset runs it; the sanitizer preset's tests are already sanitized.
if(RETRACE_SANITIZE)
  return()
endif()
find_program(RETRACE_FUZZ_CLANGXX NAMES clang++ clang++-14)
find_program(RETRACE_FUZZ_CLANG NAMES clang clang-14)
if(NOT RETRACE_FUZZ_CLANGXX OR NOT RETRACE_FUZZ_CLANG)
  message(WARNING "the fuzz targets are not built: clang is missing")
  return()
endif()

include(ExternalProject)
set(play_fuzz_build ${CMAKE_BINARY_DIR}/fuzz)
ExternalProject_Add(play_fuzz_build
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${play_fuzz_build}
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCMAKE_CXX_COMPILER=${RETRACE_FUZZ_CLANGXX}
    -DCMAKE_C_COMPILER=${RETRACE_FUZZ_CLANG}
    # Coverage for the fuzzer in every library the target links; the sanitizers from the tree's
    # own option. Other people's code may warn differently under clang: no -Werror here.
    -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
    -DRETRACE_FUZZ=ON
    -DRETRACE_SANITIZE=ON
    -DRETRACE_WERROR=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${play_fuzz_build} --target fuzz_module fuzz_vgm fuzz_dro fuzz_imf fuzz_intro fuzz_picture -j8
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  EXCLUDE_FROM_ALL OFF)
set(play_fuzz_binary ${play_fuzz_build}/tests/fuzz/fuzz_module)
set(vgm_fuzz_binary ${play_fuzz_build}/tests/fuzz/fuzz_vgm)

# The seed corpus: small modules written in the notation, encoded at build time.
file(GLOB play_fuzz_seed_texts CONFIGURE_DEPENDS ${play_fuzz_dir}/seeds/*.radtext)
list(APPEND play_fuzz_seed_texts ${CMAKE_SOURCE_DIR}/src/assets/tune.radtext)
set(play_fuzz_seeds ${CMAKE_CURRENT_BINARY_DIR}/fuzz_seeds)
set(play_fuzz_seed_files)
foreach(text ${play_fuzz_seed_texts})
  get_filename_component(name ${text} NAME_WE)
  set(out ${play_fuzz_seeds}/${name}.rad)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${play_fuzz_seeds}
    COMMAND radtext ${text} -o ${out}
    DEPENDS radtext ${text}
    VERBATIM)
  list(APPEND play_fuzz_seed_files ${out})
endforeach()
add_custom_target(play_fuzz_seeds ALL DEPENDS ${play_fuzz_seed_files})

# Chip log seeds: the hand-made files here (other chips' commands, rhythm mode, gzip members, a
# tag and a loop), and the module seeds as retrace-play writes them, two seconds each.
set(vgm_fuzz_seeds ${CMAKE_CURRENT_BINARY_DIR}/fuzz_vgm_seeds)
file(GLOB vgm_fuzz_fixed_seeds CONFIGURE_DEPENDS ${play_fuzz_dir}/vgm_seeds/*)
file(COPY ${vgm_fuzz_fixed_seeds} DESTINATION ${vgm_fuzz_seeds})
set(vgm_fuzz_seed_files)
foreach(rad ${play_fuzz_seed_files})
  get_filename_component(name ${rad} NAME_WE)
  set(out ${vgm_fuzz_seeds}/${name}.vgm)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vgm_fuzz_seeds}
    COMMAND retrace-play ${rad} --vgm ${out} --seconds 2
    DEPENDS retrace-play ${rad}
    VERBATIM)
  list(APPEND vgm_fuzz_seed_files ${out})
endforeach()
add_custom_target(vgm_fuzz_seeds ALL DEPENDS ${vgm_fuzz_seed_files})

# Bounded: 30 s in all, split between the two targets; any input slower than 5 s is a finding, as
# is a crash or a leak. New inputs go to scratch corpora so the seeds stay as generated.
set(play_fuzz_work ${CMAKE_CURRENT_BINARY_DIR}/fuzz_work)
add_test(NAME play_module_fuzz
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
          sh -c "mkdir -p '${play_fuzz_work}' && exec '${play_fuzz_binary}' -max_total_time=15 -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix='${play_fuzz_work}/' '${play_fuzz_work}' '${play_fuzz_seeds}'")
set(vgm_fuzz_work ${CMAKE_CURRENT_BINARY_DIR}/fuzz_vgm_work)
add_test(NAME play_vgm_fuzz
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
          sh -c "mkdir -p '${vgm_fuzz_work}' && exec '${vgm_fuzz_binary}' -max_total_time=15 -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 -dict='${play_fuzz_dir}/vgm.dict' -artifact_prefix='${vgm_fuzz_work}/' '${vgm_fuzz_work}' '${vgm_fuzz_seeds}'")

# The DOSBox captures and the games' IMF music: hand-made seeds of every version and type (the IMF
# seeds' first byte picks the rate), 15 s each.
foreach(format dro imf)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/fuzz_${format}_work)
  add_test(NAME play_${format}_fuzz
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
            sh -c "mkdir -p '${work}' && exec '${play_fuzz_build}/tests/fuzz/fuzz_${format}' -max_total_time=15 -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix='${work}/' '${work}' '${play_fuzz_dir}/${format}_seeds'")
endforeach()
