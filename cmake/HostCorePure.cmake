# cmake -DROOT=<source tree> -DSOURCES=<file|...> -DLINKS=<library|...> -P HostCorePure.cmake
#
# Fails unless the sources, and every header of host/ they include, one
# from another, ask nothing of the system: what they include in angle
# brackets is the C++ standard library's (a name without ".h"), less what
# reaches files, streams on them, clocks, threads, signals or the
# environment; in quotes, only the machine's host side (pc/) and host_core's
# own headers (host/common/). And none of LINKS, what host_core links, is a
# library of the system's (libpng, SDL, tinfo, the platform's calls).
cmake_minimum_required(VERSION 3.25)
set(forbidden_std cstdio fstream iostream filesystem chrono thread future mutex condition_variable csignal
    cstdlib ctime random)
# host/common's headers that are not host_core's: the files side's.
set(not_core output_file.h png.h run_stats.h text_dump.h machine_switches.h)
string(REPLACE "|" ";" queue "${SOURCES}")
string(REPLACE "|" ";" links "${LINKS}")
set(seen "")
set(problems "")
while(queue)
  list(POP_FRONT queue file)
  if(file IN_LIST seen)
    continue()
  endif()
  list(APPEND seen ${file})
  if(NOT EXISTS "${file}")
    list(APPEND problems "${file}: not found")
    continue()
  endif()
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "<([^>]+)>")
      set(name "${CMAKE_MATCH_1}")
      if(name MATCHES "\\.h$" OR name MATCHES "/" OR name IN_LIST forbidden_std)
        list(APPEND problems "${file}: #include <${name}>")
      endif()
    elseif(line MATCHES "\"([^\"]+)\"")
      set(name "${CMAKE_MATCH_1}")
      get_filename_component(base "${name}" NAME)
      if(name MATCHES "^host/common/" AND NOT base IN_LIST not_core)
        list(APPEND queue "${ROOT}/${name}")
      elseif(NOT name MATCHES "^pc/")
        list(APPEND problems "${file}: #include \"${name}\"")
      endif()
    endif()
  endforeach()
endwhile()
foreach(lib IN LISTS links)
  if(lib MATCHES "(png|PNG|SDL|tinfo|TINFO|host_platform|host_files|host_headless|winmm)")
    list(APPEND problems "links ${lib}")
  endif()
endforeach()
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "host_core asks the system for something:\n  ${text}")
endif()
list(LENGTH seen count)
message(STATUS "host_core: ${count} files, nothing of the system's")
