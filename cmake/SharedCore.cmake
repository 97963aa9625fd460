# APPFORM_SHARED_CORE: appform and appform-b differ only in the build of
# app/program.cpp and app/exit_prompt.cpp (ResetModeOnNo). With the option,
# everything else — the machine, the front ends, the command line and the
# program's other parts — is one private shared library,
# APPFORM_CORE_DIR/libappform-core-VERSION.so (cmake/Install.cmake), and
# each executable holds only main.cpp and its own build of those two files. Without it each
# executable is whole, as the browser page and a Windows download must be.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(appform_shared_core_default ON)
else()
  set(appform_shared_core_default OFF)
endif()
option(APPFORM_SHARED_CORE "Put what appform and appform-b share in a private shared library"
       ${appform_shared_core_default})
# The browser page and a Windows build are single files to download.
if(APPFORM_SHARED_CORE AND (EMSCRIPTEN OR WIN32))
  message(WARNING "APPFORM_SHARED_CORE is for ELF systems; this build makes whole executables")
  set(APPFORM_SHARED_CORE OFF CACHE BOOL "" FORCE)
endif()

# appform_link_core(<target> <PUBLIC|PRIVATE|INTERFACE> <library>...): links
# <target> against <library>s, static libraries of the core. With the shared
# core it is compiled as they ask (their include directories and definitions,
# with everything they pass on) but linked against the core instead, and
# against the outside libraries they pass on to their users (SDL2, whose
# types the window's headers use): a static copy of any of them beside the
# core would be a second machine in the process.
function(appform_link_core target scope)
  if(NOT APPFORM_SHARED_CORE)
    target_link_libraries(${target} ${scope} ${ARGN})
    return()
  endif()
  foreach(lib IN LISTS ARGN)
    target_include_directories(${target} ${scope} $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} ${scope} $<TARGET_PROPERTY:${lib},INTERFACE_COMPILE_DEFINITIONS>)
  endforeach()
  # The outside libraries: imported targets reached through what the
  # libraries pass on (not through what they link only themselves).
  set(queue ${ARGN})
  set(seen "")
  set(outside "")
  while(queue)
    list(POP_FRONT queue lib)
    if(lib IN_LIST seen OR NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(imported ${lib} IMPORTED)
    if(imported)
      list(APPEND outside ${lib})
      continue()
    endif()
    get_target_property(passed_on ${lib} INTERFACE_LINK_LIBRARIES)
    foreach(dep IN LISTS passed_on)
      if(NOT dep MATCHES "^\\$<")
        list(APPEND queue ${dep})
      endif()
    endforeach()
  endwhile()
  target_link_libraries(${target} ${scope} appform_core ${outside})
endfunction()
