# The built-in tune: src/assets/tune.radtext, encoded by radtext at build time into the module's
# bytes, which the asset converter puts into the intro block. The encoder checks the tune's exact
# structure (--expect-builtin), so a change that breaks it fails the build.
set(RETRACE_TUNE_TEXT ${CMAKE_CURRENT_SOURCE_DIR}/tune.radtext)
set(RETRACE_TUNE_MODULE ${CMAKE_CURRENT_BINARY_DIR}/tune.rad)
add_custom_command(
  OUTPUT ${RETRACE_TUNE_MODULE}
  COMMAND radtext ${RETRACE_TUNE_TEXT} --expect-builtin -o ${RETRACE_TUNE_MODULE}
  DEPENDS radtext ${RETRACE_TUNE_TEXT}
  COMMENT "Encoding the built-in tune"
  VERBATIM)

# The same module file is installed for retrace-play (share/retrace/tune.rad).
add_custom_target(retrace_tune_rad ALL DEPENDS ${RETRACE_TUNE_MODULE})
set_property(GLOBAL PROPERTY RETRACE_TUNE_RAD ${RETRACE_TUNE_MODULE})
