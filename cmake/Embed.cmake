# appform_embed(<target> <input file> <symbol>) turns a binary file into a C++
# source defining `const unsigned char <symbol>[]` and `<symbol>Size`, and adds
# it to <target>. Done in CMake itself so the build needs no extra tool.
function(appform_embed target input symbol)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${out} -DSYMBOL=${symbol}
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake"
    DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake"
    COMMENT "Embedding ${input}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
