# Include roots, one a layer, made in the build tree of links to the sources.
# Every #include names its header from the project's top ("pc/machine.h",
# "form/items.h"), but a library is given only the roots of what it may use,
# so a header of a layer it must not see is simply not there and the include
# does not compile:
#   pc-internal   all of pc/, for the machine's own sources and the font tool
#   pc-program    pc.h and the inline core: the machine as the program sees it
#   pc-host       the Machine, its renderer and the views on it: the machine as
#                 front ends see it
#   program       app/ form/ screen/ intro/
#   form-table    form/form_table.h alone: the questionnaire as plain data,
#                 for the reader of application files
#   host          host/
#   main          main/: the executables, which put a program and a host together
set(APPFORM_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/include)

# appform_include_root(<root> DIRS <dir>... FILES <file>...): links to whole
# folders of the source tree, or to single files of one.
function(appform_include_root root)
  cmake_parse_arguments(arg "" "" "DIRS;FILES" ${ARGN})
  set(base ${APPFORM_INCLUDE_ROOT}/${root})
  foreach(entry IN LISTS arg_DIRS arg_FILES)
    get_filename_component(parent ${base}/${entry} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${base}/${entry})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${entry} ${base}/${entry} SYMBOLIC COPY_ON_ERROR)
    endif()
  endforeach()
endfunction()

appform_include_root(pc-internal DIRS pc)
appform_include_root(pc-program FILES pc/pc.h pc/core.h pc/timing.h)
appform_include_root(pc-host FILES pc/machine.h pc/core.h pc/timing.h pc/render.h pc/text_view.h
                     pc/cp437.h pc/font.h pc/host_files.h)
appform_include_root(program DIRS app form screen intro)
appform_include_root(form-table FILES form/form_table.h)
appform_include_root(host DIRS host)
appform_include_root(main DIRS main)
