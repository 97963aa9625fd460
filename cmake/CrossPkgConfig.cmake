# In a cross build pkg-config must describe the target's libraries, not the
# build machine's. Debian keeps each architecture's .pc files under
# /usr/lib/<multiarch triplet>/pkgconfig (libpng-dev:arm64 and so on); unless
# the caller chose otherwise (PKG_CONFIG_LIBDIR, a <triplet>-pkg-config, a
# toolchain file), pkg-config is pointed there.
if(CMAKE_CROSSCOMPILING AND NOT DEFINED ENV{PKG_CONFIG_LIBDIR} AND NOT PKG_CONFIG_EXECUTABLE)
  if(CMAKE_LIBRARY_ARCHITECTURE)
    set(appform_triplet "${CMAKE_LIBRARY_ARCHITECTURE}")
  else()
    string(REGEX REPLACE "-g\\+\\+(-[0-9]+)?$" "" appform_triplet "${CMAKE_CXX_COMPILER}")
    get_filename_component(appform_triplet "${appform_triplet}" NAME)
  endif()
  find_program(appform_cross_pkg_config "${appform_triplet}-pkg-config")
  if(appform_cross_pkg_config)
    set(PKG_CONFIG_EXECUTABLE "${appform_cross_pkg_config}" CACHE FILEPATH "pkg-config for the target")
  elseif(IS_DIRECTORY "/usr/lib/${appform_triplet}/pkgconfig")
    set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${appform_triplet}/pkgconfig:/usr/share/pkgconfig")
    message(STATUS "Cross build: pkg-config reads /usr/lib/${appform_triplet}/pkgconfig")
  endif()
endif()
