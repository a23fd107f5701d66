# Installing and packaging: picduet and every companion this build defines, each with its
# man page, and the sample; CPack turns the same rules into a Debian package or a zip.
include(GNUInstallDirs)

# A Windows zip is flat: the programs, the README and the sample side by side. Elsewhere
# the usual tree under the prefix, with man pages.
if(WIN32)
  set(PICDUET_BIN_DIR .)
  set(PICDUET_DOC_DIR .)
else()
  set(PICDUET_BIN_DIR ${CMAKE_INSTALL_BINDIR})
  set(PICDUET_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
endif()

find_program(PICDUET_GZIP gzip)
set(PICDUET_PROGRAMS)
foreach(program picduet picduet-preview picduet-player picduet-arrange)
  if(NOT TARGET ${program})
    continue()
  endif()
  list(APPEND PICDUET_PROGRAMS ${program})
  install(TARGETS ${program} RUNTIME DESTINATION ${PICDUET_BIN_DIR})
  set(page ${PROJECT_SOURCE_DIR}/man/${program}.1)
  if(WIN32 OR NOT EXISTS ${page})
    continue()
  endif()
  # Compressed as Debian does it: -n keeps the name and time out, so the bytes are the same
  # on every build.
  if(PICDUET_GZIP)
    set(packed ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
    add_custom_command(OUTPUT ${packed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${PICDUET_GZIP} -9nc ${page} > ${packed}
      DEPENDS ${page} VERBATIM)
    add_custom_target(${program}-man ALL DEPENDS ${packed})
    set(page ${packed})
  endif()
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES README.md examples/demo.mid DESTINATION ${PICDUET_DOC_DIR})
# The guide's pages and pictures beside the README, at the same relative paths, so that every
# link between them works where they are read installed.
install(DIRECTORY docs/ DESTINATION ${PICDUET_DOC_DIR}/docs FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
# The web page's site, as `make web-site` builds it (`make package` does), where a static web
# server can serve it: PREFIX/share/picduet/site.
set(PICDUET_SITE_DIR "" CACHE PATH "The built web site to install (build-web/site), or none")
if(PICDUET_SITE_DIR AND NOT WIN32)
  if(NOT EXISTS ${PICDUET_SITE_DIR}/index.html)
    message(FATAL_ERROR "PICDUET_SITE_DIR ${PICDUET_SITE_DIR} holds no built site: make web-site builds it")
  endif()
  install(DIRECTORY ${PICDUET_SITE_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/picduet/site)
endif()

set(CPACK_PACKAGE_NAME picduet)
set(CPACK_PACKAGE_VENDOR "picduet")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Standard MIDI File to two-voice PIC note table converter")
set(CPACK_PACKAGE_CONTACT "picduet developers <picduet@example.invalid>" CACHE STRING "Maintainer of the packages")
set(PICDUET_PACKAGE_DIR ${PROJECT_BINARY_DIR}/packages CACHE PATH "Where the package target puts the packages")
set(CPACK_PACKAGE_DIRECTORY ${PICDUET_PACKAGE_DIR})
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME picduet-${PROJECT_VERSION}-windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  # The first line of Description is the summary above; CPack indents the rest.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "picduet reads a MIDI file, asks which track and channel feed each of the two
PIC channels, and writes a PIC assembler listing of dt lines: the delays in
8 ms steps and the note codes that a player program on the chip reads.")
  set(companions ${PICDUET_PROGRAMS})
  list(REMOVE_ITEM companions picduet)
  if(companions)
    list(JOIN companions ", " companions)
    string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "\nCompanion programs in the package: ${companions}.")
  endif()
  # dpkg-shlibdeps names the libraries the programs link: the C library, and libsndfile
  # and the C++ runtime for picduet-preview. picduet-player holds its program images and
  # needs no gputils; its --verify runs gpsim.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(TARGET picduet-player)
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS gpsim)
  endif()
endif()
include(CPack)
