# What the Windows download holds, as `cmake --install` puts it into a
# folder: the two executables, and the README, the licence, the notices and
# the example script as Windows text files (CR LF, named .txt, so that a
# double-click opens them). scripts/build-windows.sh installs it with
# --strip and makes the zip and the installer of that folder.
install(TARGETS appform appform-b RUNTIME DESTINATION .)

set(appform_windows_texts
  "README.md=README.txt" "LICENSE=LICENSE.txt" "NOTICES.md=NOTICES.txt" "examples/apply.txt=examples/apply.txt")
set(appform_windows_text_outputs)
foreach(pair IN LISTS appform_windows_texts)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  set(out "${PROJECT_BINARY_DIR}/windows-texts/${to}")
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${from} -DOUTPUT=${out}
            -P ${PROJECT_SOURCE_DIR}/cmake/CrlfText.cmake
    DEPENDS "${PROJECT_SOURCE_DIR}/${from}" "${PROJECT_SOURCE_DIR}/cmake/CrlfText.cmake"
    COMMENT "Making ${to}"
    VERBATIM)
  list(APPEND appform_windows_text_outputs "${out}")
  get_filename_component(dir "${to}" DIRECTORY)
  if(dir STREQUAL "")
    set(dir ".")
  endif()
  install(FILES "${out}" DESTINATION "${dir}")
endforeach()
add_custom_target(appform_windows_texts ALL DEPENDS ${appform_windows_text_outputs})
