# The built-in tune: src/assets/tune.radtext, encoded by radtext at build time. The encoder checks
# the tune's exact structure (--expect-builtin), so a change that breaks it fails the build.
set(RETRACE_TUNE_TEXT ${CMAKE_CURRENT_SOURCE_DIR}/tune.radtext)
set(RETRACE_TUNE_CPP ${CMAKE_CURRENT_BINARY_DIR}/tune.cpp)
add_custom_command(
  OUTPUT ${RETRACE_TUNE_CPP}
  COMMAND radtext ${RETRACE_TUNE_TEXT} --expect-builtin --cpp ${RETRACE_TUNE_CPP}
          --symbol Tune --size 2085
  DEPENDS radtext ${RETRACE_TUNE_TEXT}
  COMMENT "Encoding the built-in tune"
  VERBATIM)
add_library(retrace_tune OBJECT ${RETRACE_TUNE_CPP})
target_sources(retrace_program PRIVATE $<TARGET_OBJECTS:retrace_tune>)

# The same tune as a module file, installed for retrace-play (share/retrace/tune.rad).
set(RETRACE_TUNE_RAD ${CMAKE_CURRENT_BINARY_DIR}/tune.rad)
add_custom_command(
  OUTPUT ${RETRACE_TUNE_RAD}
  COMMAND radtext ${RETRACE_TUNE_TEXT} -o ${RETRACE_TUNE_RAD}
  DEPENDS radtext ${RETRACE_TUNE_TEXT}
  COMMENT "Encoding the built-in tune as a module file"
  VERBATIM)
add_custom_target(retrace_tune_rad ALL DEPENDS ${RETRACE_TUNE_RAD})
set_property(GLOBAL PROPERTY RETRACE_TUNE_RAD ${RETRACE_TUNE_RAD})
