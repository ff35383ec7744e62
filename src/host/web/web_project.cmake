# The web build (emscripten): the program, the virtual PC and the page's glue, nothing else. The
# tools that convert the assets at build time are built natively beside it (build/web/host-tools)
# and run from there.
include(ExternalProject)

add_compile_options(-fexceptions)  # program end unwinds to Machine::Run
add_link_options(-fexceptions)

set(retrace_host_tools_dir ${CMAKE_BINARY_DIR}/host-tools)
set(retrace_assetc ${retrace_host_tools_dir}/tools/assetc/assetc)
set(retrace_radtext ${retrace_host_tools_dir}/tools/modtext/radtext)
ExternalProject_Add(retrace_host_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${retrace_host_tools_dir}
  CMAKE_ARGS -DRETRACE_TOOLS_ONLY=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${retrace_host_tools_dir} --target assetc radtext
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${retrace_assetc} ${retrace_radtext})
foreach(tool assetc radtext)
  add_executable(${tool} IMPORTED GLOBAL)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${retrace_${tool}}
                                           CROSSCOMPILING_EMULATOR "")
  add_dependencies(${tool} retrace_host_tools)
endforeach()

add_library(retrace_program STATIC)
target_include_directories(retrace_program PUBLIC ${CMAKE_SOURCE_DIR}/src)
foreach(dir src/pc src/pc/opl2 src/assets src/display src/effects src/text src/music src/driver
    src/host/intro src/host/web)
  add_subdirectory(${dir})
endforeach()
add_dependencies(retrace_converted_assets retrace_host_tools)
