# The web build (emscripten): the program, the virtual PC and the page's glue, nothing else. The
# tools that convert the assets at build time are built natively beside it (build/web/host-tools)
# and run from there.
include(ExternalProject)

add_compile_options(-fexceptions)  # program end unwinds to Machine::Run
add_link_options(-fexceptions)

set(retrace_host_tools_dir ${CMAKE_BINARY_DIR}/host-tools)
set(retrace_assetc ${retrace_host_tools_dir}/tools/assetc/assetc)
set(retrace_radtext ${retrace_host_tools_dir}/tools/modtext/radtext)
# The DOS program, for the page's "Download as a DOS program": made with the tools where clang
# and ld.lld are there (as the native build makes it), else the page offers none.
find_program(retrace_web_dos_clang NAMES clang++ clang++-14)
find_program(retrace_web_dos_linker NAMES ld.lld ld.lld-14)
set(retrace_host_targets assetc radtext)
set(RETRACE_WEB_DOS_COM "")
if(retrace_web_dos_clang AND retrace_web_dos_linker)
  set(RETRACE_WEB_DOS_COM ${retrace_host_tools_dir}/src/dos/RETRACE.COM)
  list(APPEND retrace_host_targets retrace_com)
endif()
ExternalProject_Add(retrace_host_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${retrace_host_tools_dir}
  CMAKE_ARGS -DRETRACE_TOOLS_ONLY=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${retrace_host_tools_dir} --target ${retrace_host_targets}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${retrace_assetc} ${retrace_radtext} ${RETRACE_WEB_DOS_COM})
foreach(tool assetc radtext)
  add_executable(${tool} IMPORTED GLOBAL)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${retrace_${tool}}
                                           CROSSCOMPILING_EMULATOR "")
  add_dependencies(${tool} retrace_host_tools)
endforeach()
