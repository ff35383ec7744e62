# The custom commands that compile, link and measure a .COM of this backend.

# One object per source, named after its path below the source or the build tree.
function(retrace_dos_compile source objects_dir out_object)
  cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${source} NORMALIZE generated)
  if(generated)
    file(RELATIVE_PATH name ${CMAKE_BINARY_DIR} ${source})
    set(name generated/${name})
  else()
    file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${source})
  endif()
  string(REGEX REPLACE "[/.]" "_" name ${name})
  set(object ${objects_dir}/${name}.o)
  if(source MATCHES "\\.S$")
    set(flags -m16 -march=i386)
  else()
    set(flags
      -m16 -march=i386 -std=c++20 -Os
      -ffreestanding -nostdlib -fno-exceptions -fno-rtti -fno-threadsafe-statics
      -fno-pic -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector
      -ffunction-sections -fdata-sections
      -Wall -Wextra -Wshadow -Wno-missing-field-initializers)
    if(RETRACE_WERROR)
      list(APPEND flags -Werror)
    endif()
  endif()
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${RETRACE_DOS_CLANG} ${flags} -I${CMAKE_SOURCE_DIR}/src
            -MD -MF ${object}.d -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "DOS: compiling ${name}"
    VERBATIM)
  set(${out_object} ${object} PARENT_SCOPE)
endfunction()

# retrace_dos_add_com(TARGET name OUTPUT path.COM SOURCES ... [DEPENDS targets...])
# A .COM of this backend and the given sources (one of which defines RetraceMain), built with
# the default target. Its size is printed at every build.
function(retrace_dos_add_com)
  cmake_parse_arguments(ARG "" "TARGET;OUTPUT" "SOURCES;DEPENDS" ${ARGN})
  set(dos_dir ${CMAKE_SOURCE_DIR}/src/dos)
  set(backend_sources
    ${dos_dir}/startup.S
    ${dos_dir}/interrupt_entries.S
    ${dos_dir}/bios.cpp
    ${dos_dir}/dos_calls.cpp
    ${dos_dir}/far_memory.cpp
    ${dos_dir}/freestanding.cpp
    ${dos_dir}/heap.cpp
    ${dos_dir}/ports.cpp
    ${dos_dir}/runtime.cpp)
  cmake_path(GET ARG_OUTPUT PARENT_PATH output_dir)
  cmake_path(GET ARG_OUTPUT STEM stem)
  set(objects_dir ${output_dir}/${ARG_TARGET}_objects)
  file(MAKE_DIRECTORY ${objects_dir})
  set(objects)
  foreach(source IN LISTS backend_sources ARG_SOURCES)
    retrace_dos_compile(${source} ${objects_dir} object)
    list(APPEND objects ${object})
  endforeach()
  set(elf ${output_dir}/${stem}.elf)
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${RETRACE_DOS_LINKER} -m elf_i386 -T ${dos_dir}/retrace.ld --gc-sections
            -Map ${output_dir}/${stem}.map -o ${elf} ${objects}
    COMMAND ${RETRACE_DOS_OBJCOPY} -O binary ${elf} ${ARG_OUTPUT}
    DEPENDS ${objects} ${dos_dir}/retrace.ld
    COMMENT "DOS: linking ${stem}.COM"
    VERBATIM)
  add_custom_target(${ARG_TARGET} ALL DEPENDS ${ARG_OUTPUT})
  if(ARG_DEPENDS)
    add_dependencies(${ARG_TARGET} ${ARG_DEPENDS})
  endif()
  add_custom_command(
    TARGET ${ARG_TARGET} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DCOM=${ARG_OUTPUT} -P ${dos_dir}/print_size.cmake
    VERBATIM)
endfunction()
