# appform_layer_tests(<front end library>): the layers as the build enforces
# them. Code of one layer that includes another's headers, or makes the other
# side's calls, does not compile. Each case is an object library built only by
# its test; the two that must compile show that the others fail for the
# reason they name. The native build checks them with its `host` library, the
# page's build with the page's; the members' reader (host_reader) is checked
# in both.
function(appform_layer_tests front_end)
  set(layer_cases
    "front_end_sees_machine ${front_end} 0"
    "front_end_includes_program ${front_end} 1"
    "front_end_includes_program_side ${front_end} 1"
    "front_end_makes_program_call ${front_end} 1"
    "front_end_includes_form_table ${front_end} 1"
    "reader_sees_form_table host_reader 0"
    "reader_includes_program host_reader 1"
    "program_sees_its_side appform_form 0"
    "program_includes_machine appform_form 1"
    "program_includes_front_end appform_form 1")
  foreach(layer_case IN LISTS layer_cases)
    separate_arguments(layer_case)
    list(GET layer_case 0 name)
    list(GET layer_case 1 layer)
    list(GET layer_case 2 must_fail)
    add_library(layer_${name} OBJECT EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/layers/${name}.cpp)
    target_link_libraries(layer_${name} PRIVATE ${layer})
    add_test(NAME layers_${name}
             COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target layer_${name})
    # One build of the tree at a time.
    set_tests_properties(layers_${name} PROPERTIES RESOURCE_LOCK build_tree WILL_FAIL ${must_fail})
  endforeach()
  appform_host_core_tests()
endfunction()

# The host core (host/common/CMakeLists.txt) asks nothing of the system: its
# sources, with the headers of host/ they include, are checked by
# cmake/HostCorePure.cmake, and so is a source that does ask, which must be
# refused.
function(appform_host_core_tests)
  get_target_property(dir host_core SOURCE_DIR)
  get_target_property(sources host_core SOURCES)
  list(TRANSFORM sources PREPEND "${dir}/")
  get_target_property(links host_core LINK_LIBRARIES)
  get_target_property(passed_on host_core INTERFACE_LINK_LIBRARIES)
  # What is only for linking is in LINK_LIBRARIES already.
  list(FILTER passed_on EXCLUDE REGEX "^\\$<")
  list(JOIN sources "|" sources)
  list(JOIN links "|" linked)
  add_test(NAME layers_host_core_pure
           COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} "-DSOURCES=${sources}" "-DLINKS=${linked}|${passed_on}"
                   -P ${PROJECT_SOURCE_DIR}/cmake/HostCorePure.cmake)
  # Refused for each of its reasons: a system header, a file stream, the
  # files side's header, libpng.
  add_test(NAME layers_host_core_refuses_system
           COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}
                   -DSOURCES=${PROJECT_SOURCE_DIR}/tests/layers/host_core_includes_system.cpp
                   "-DLINKS=pc_host_side|PkgConfig::LIBPNG" -P ${PROJECT_SOURCE_DIR}/cmake/HostCorePure.cmake)
  set_tests_properties(layers_host_core_refuses_system PROPERTIES PASS_REGULAR_EXPRESSION
    "unistd\\.h>[^\n]*\n[^\n]*cstdio>[^\n]*\n[^\n]*run_stats\\.h\"[^\n]*\n[^\n]*links PkgConfig::LIBPNG")
endfunction()
