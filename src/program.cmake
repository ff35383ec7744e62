# The program's own code, the intro as it ran on the PC: one list, in link order, for every build.
# The host's library retrace_program (here), RETRACE.COM (src/dos) and the page's show
# (src/apps/web) are made from these sources. The intro block's source is converted from the
# editable files of src/assets at build time (src/assets/CMakeLists.txt).
set(RETRACE_CONVERTED_ASSETS_CPP ${CMAKE_BINARY_DIR}/src/assets/converted_assets.cpp)
set(RETRACE_PROGRAM_SOURCES
  ${RETRACE_CONVERTED_ASSETS_CPP}
  ${CMAKE_SOURCE_DIR}/src/display/display.cpp
  ${CMAKE_SOURCE_DIR}/src/effects/border.cpp
  ${CMAKE_SOURCE_DIR}/src/effects/palette.cpp
  ${CMAKE_SOURCE_DIR}/src/effects/sweep.cpp
  ${CMAKE_SOURCE_DIR}/src/text/page.cpp
  ${CMAKE_SOURCE_DIR}/src/music/opl_voices.cpp
  ${CMAKE_SOURCE_DIR}/src/music/module_start.cpp
  ${CMAKE_SOURCE_DIR}/src/music/player_clock.cpp
  ${CMAKE_SOURCE_DIR}/src/music/sequencer.cpp
  ${CMAKE_SOURCE_DIR}/src/driver/main_sequence.cpp
  ${CMAKE_SOURCE_DIR}/src/assets/fixed_tables.cpp)

# On a modern host the program runs on the virtual PC (src/pc). The fixed tables are a library
# of their own, linked after the code that reads them: the page's module is laid out in that order.
set(retrace_program_code ${RETRACE_PROGRAM_SOURCES})
list(REMOVE_ITEM retrace_program_code ${CMAKE_SOURCE_DIR}/src/assets/fixed_tables.cpp)
add_library(retrace_fixed_tables STATIC ${CMAKE_SOURCE_DIR}/src/assets/fixed_tables.cpp)
target_include_directories(retrace_fixed_tables PUBLIC ${CMAKE_SOURCE_DIR}/src)
add_library(retrace_program STATIC ${retrace_program_code})
target_include_directories(retrace_program PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(retrace_program PUBLIC retrace_pc retrace_fixed_tables)
add_dependencies(retrace_program retrace_converted_assets)
