# What `cmake --install` puts under the prefix, and the Debian package that
# `cpack -G DEB` makes of it. Included from the top CMakeLists.txt after the
# executables and the tests are defined.
include(GNUInstallDirs)

# The desktop entry, the AppStream metainfo and the icons share one name.
set(APPFORM_APP_ID "io.github.appform.appform")
set(APPFORM_DIST_DIR "${PROJECT_SOURCE_DIR}/dist")
set(APPFORM_ICON_SIZES 16 22 24 32 48 64 128 256)

install(TARGETS appform appform-b RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The shared core (cmake/SharedCore.cmake) is the executables' own: in a
# directory of the package's, where no other program looks, found from the
# executables' place wherever the prefix is moved to.
# On a multiarch system its folder is under the architecture's library
# folder even when the prefix (/usr/local) has plain lib/: cpack makes the
# package for /usr, and its Debian generator puts calls of ldconfig, which
# Debian no longer wants, in the maintainer scripts of a package with a
# library in a folder right under /usr/lib.
if(APPFORM_SHARED_CORE)
  set(appform_core_dir_default "${CMAKE_INSTALL_LIBDIR}/appform")
  if(CMAKE_INSTALL_LIBDIR STREQUAL "lib" AND CMAKE_LIBRARY_ARCHITECTURE)
    set(appform_core_dir_default "lib/${CMAKE_LIBRARY_ARCHITECTURE}/appform")
  endif()
  set(APPFORM_CORE_DIR "${appform_core_dir_default}" CACHE STRING
      "Where the shared core is installed, under the prefix")
  install(TARGETS appform_core LIBRARY DESTINATION ${APPFORM_CORE_DIR}
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(RELATIVE_PATH appform_core_from_bin "${CMAKE_INSTALL_FULL_BINDIR}"
       "${CMAKE_INSTALL_PREFIX}/${APPFORM_CORE_DIR}")
  set_target_properties(appform appform-b PROPERTIES INSTALL_RPATH "$ORIGIN/${appform_core_from_bin}")
endif()

# The man page names the documentation directory, so it is made when it is
# installed, for the prefix it is installed under (cpack's /usr as well as
# `cmake --install --prefix`). appform-b shares it through a link, which
# Debian prefers to .so.
file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/dist")
# Pages are installed compressed, as Debian has them, with gzip -n so that
# the same page gives the same bytes.
find_program(APPFORM_GZIP gzip REQUIRED)
file(CREATE_LINK appform.1.gz "${PROJECT_BINARY_DIR}/dist/appform-b.1.gz" SYMBOLIC)
install(CODE "
  set(APPFORM_DOC_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(page \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/appform.1\")
  message(STATUS \"Installing: \$ENV{DESTDIR}\${page}.gz\")
  configure_file(\"${APPFORM_DIST_DIR}/appform.1.in\" \"\$ENV{DESTDIR}\${page}\" @ONLY)
  execute_process(COMMAND \"${APPFORM_GZIP}\" -9nf \"\$ENV{DESTDIR}\${page}\" COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${page}.gz\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\" TYPE FILE
       FILES \"${PROJECT_BINARY_DIR}/dist/appform-b.1.gz\")
")

install(FILES "${APPFORM_DIST_DIR}/${APPFORM_APP_ID}.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${APPFORM_DIST_DIR}/${APPFORM_APP_ID}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS APPFORM_ICON_SIZES)
  install(FILES "${APPFORM_DIST_DIR}/icons/appform-${size}.png"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${APPFORM_APP_ID}.png)
endforeach()

install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/NOTICES.md"
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES "${PROJECT_SOURCE_DIR}/examples/apply.txt" DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# What the README shows and links to, where its links look for it.
file(GLOB APPFORM_README_PICTURES "${PROJECT_SOURCE_DIR}/docs/*.png")
install(FILES ${APPFORM_README_PICTURES} "${PROJECT_SOURCE_DIR}/docs/performance.md"
        "${PROJECT_SOURCE_DIR}/docs/VtX.ApP" DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
# A Debian package must carry its copyright file in this place; a plain
# install leaves it out so as not to stand in the way of a distribution's
# own.
install(FILES "${APPFORM_DIST_DIR}/copyright" DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
# And its changelog, compressed (a package that is its own upstream calls it
# changelog.gz).
add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/dist/changelog.gz"
  COMMAND "${APPFORM_GZIP}" -9nc "${APPFORM_DIST_DIR}/changelog" > "${PROJECT_BINARY_DIR}/dist/changelog.gz"
  DEPENDS "${APPFORM_DIST_DIR}/changelog")
add_custom_target(appform_changelog ALL DEPENDS "${PROJECT_BINARY_DIR}/dist/changelog.gz")
install(FILES "${PROJECT_BINARY_DIR}/dist/changelog.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)

# cpack -G DEB: one package of both executables, its dependencies found by
# dpkg-shlibdeps (Debian's dpkg-dev) from the libraries they link.
set(CPACK_PACKAGE_NAME appform)
set(CPACK_PACKAGE_VENDOR "the appform developers")
# Who answers for the package: a packager passes their own,
# -DCPACK_PACKAGE_CONTACT="Name <address>"; the default is well formed.
if(NOT CPACK_PACKAGE_CONTACT)
  set(CPACK_PACKAGE_CONTACT "appform developers <appform@users.noreply.github.com>")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "vANTORiX application form on a modelled DOS PC with VGA")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "The application form of the scene group vANTORiX, as it ran on a 386 with VGA\n"
  "under MS-DOS, running unchanged against a model of the PC: an intro picture,\n"
  "a form of fifteen questions staged with the colour DAC, and the file VtX.ApP\n"
  "with the answers. It runs in a window (SDL2), in a terminal, or headless from\n"
  "a key script.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

if(BUILD_TESTING)
  # The icons are committed; the tests keep them in step with the picture.
  set_target_properties(icongen PROPERTIES EXCLUDE_FROM_ALL OFF)
  add_test(NAME icons_current
           COMMAND icongen --check "${PROJECT_SOURCE_DIR}/assets/intro.bmp" "${APPFORM_DIST_DIR}/icons")
  add_test(NAME install_tree
           COMMAND "${PROJECT_SOURCE_DIR}/tests/install_test.sh" "${PROJECT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}"
                   "${APPFORM_APP_ID}")
  # The sanitizer build's leak check must not count SDL's libraries.
  set_tests_properties(install_tree PROPERTIES TIMEOUT 240 ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
endif()
