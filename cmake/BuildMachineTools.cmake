# fontgen runs during the build, so it has to run on the build machine. In a
# cross build it is made by a nested build with the build machine's compiler
# (APPFORM_BUILD_MACHINE_CXX, default c++), or taken from APPFORM_FONTGEN, a
# fontgen built beforehand. Either way the target `fontgen` names it, so the
# custom command that runs it reads the same as in a native build.
set(APPFORM_FONTGEN "" CACHE FILEPATH
    "A fontgen for the build machine to use instead of building one (for cross builds)")
set(APPFORM_BUILD_MACHINE_CXX "c++" CACHE STRING
    "The build machine's C++ compiler, for the tools that run during a cross build")

add_executable(fontgen IMPORTED GLOBAL)
if(APPFORM_FONTGEN)
  set_target_properties(fontgen PROPERTIES IMPORTED_LOCATION "${APPFORM_FONTGEN}")
else()
  include(ExternalProject)
  set(tools_binary_dir "${CMAKE_CURRENT_BINARY_DIR}/native-tools")
  ExternalProject_Add(build_machine_tools
    SOURCE_DIR "${PROJECT_SOURCE_DIR}/cmake/native-tools"
    BINARY_DIR "${tools_binary_dir}"
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${APPFORM_BUILD_MACHINE_CXX} -DCMAKE_BUILD_TYPE=Release
               -DAPPFORM_SOURCE_DIR=${PROJECT_SOURCE_DIR}
    BUILD_BYPRODUCTS "${tools_binary_dir}/tools/fontgen"
    INSTALL_COMMAND ""
    # Its sources are ours: look at them on every build, as for any target.
    BUILD_ALWAYS ON)
  set_target_properties(fontgen PROPERTIES IMPORTED_LOCATION "${tools_binary_dir}/tools/fontgen")
  # An imported executable carries no build order; the font's consumer waits
  # for the nested build.
  add_dependencies(pc build_machine_tools)
endif()
