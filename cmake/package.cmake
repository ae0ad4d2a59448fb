# Release packages, made by CPack from this build (FEM1D_PACKAGE):
#
#   archive  fem1d-VERSION-TARGET.tar.gz (.zip for Windows), TARGET the compiler's triplet,
#            with one top folder of that name and a README.md of its own (cmake/archive/).
#            On Linux the folder is laid out as a prefix, as a plain install is; on Windows
#            it holds bin/fem1d.exe, the manual page as HTML and the documents.
#   deb      fem1d_VERSION_ARCH.deb, laid out as Debian Policy asks. It holds the static
#            fem1d of the release archive for its CPU, FEM1D_DEB_PROGRAM, byte for byte, and
#            so depends on no package; this build compiles nothing.
#
# The executable is stripped, and on ELF loses .comment and .note, as Debian's own do; a
# Windows one gets no link time stamp, so that the same sources build the same bytes.
if(NOT FEM1D_PACKAGE MATCHES "^(archive|deb)$")
  message(FATAL_ERROR "FEM1D_PACKAGE is archive, deb or empty, not '${FEM1D_PACKAGE}'")
endif()

if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  target_link_options(fem1d PRIVATE -s "$<$<BOOL:${MINGW}>:-Wl,--no-insert-timestamp>")
endif()
if(NOT WIN32 AND CMAKE_OBJCOPY)
  add_custom_command(TARGET fem1d POST_BUILD
                     COMMAND "${CMAKE_OBJCOPY}" --remove-section=.comment --remove-section=.note
                             "$<TARGET_FILE:fem1d>")
endif()

# The package's name, summary and home are the project's.
set(CPACK_PACKAGE_VENDOR "The fem1d developers")

if(FEM1D_PACKAGE STREQUAL "archive")
  if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -dumpmachine OUTPUT_VARIABLE triplet
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  if(NOT triplet)
    set(triplet "${CMAKE_SYSTEM_PROCESSOR}-${CMAKE_SYSTEM_NAME}")
  endif()
  if(WIN32)
    find_program(FEM1D_MANDOC mandoc REQUIRED)
    add_custom_command(OUTPUT fem1d.html
                       COMMAND "${FEM1D_MANDOC}" -T html -O style=none
                               "${PROJECT_SOURCE_DIR}/fem1d.1" > fem1d.html
                       DEPENDS fem1d.1 VERBATIM)
    add_custom_target(fem1d_manual ALL DEPENDS fem1d.html)
    install(FILES "${PROJECT_BINARY_DIR}/fem1d.html" DESTINATION .)
    set(doc "")
    set(manual fem1d.html)
    set(CPACK_GENERATOR ZIP)
  else()
    install(FILES fem1d.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    set(doc "${CMAKE_INSTALL_DOCDIR}/")
    set(manual "${CMAKE_INSTALL_MANDIR}/man1/fem1d.1")
    set(CPACK_GENERATOR TGZ)
  endif()
  fem1d_install_docs("./${doc}")
  string(TOLOWER "${CMAKE_SYSTEM_NAME}" system)
  file(READ cmake/archive/use-${system}.md use)
  # The marks around the licence lines that scripts/lib/notices.mjs writes stay out.
  string(REGEX REPLACE "<!-- [^\n]* -->\n" "" use "${use}")
  string(CONFIGURE "${use}" use @ONLY)
  configure_file(cmake/archive/README.md.in README.md @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/README.md" DESTINATION .)
  set(CPACK_PACKAGE_FILE_NAME "fem1d-${PROJECT_VERSION}-${triplet}")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  find_program(FEM1D_GZIP gzip REQUIRED)
  set(FEM1D_MAINTAINER "The fem1d developers <${FEM1D_CONTACT}>")
  set(doc "${CMAKE_INSTALL_DATAROOTDIR}/doc/fem1d")
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(cmake/debian/changelog.in debian/changelog @ONLY)
  # gzip -n records neither name nor time.
  function(fem1d_gzip from to)
    add_custom_command(OUTPUT "${to}.gz"
                       COMMAND "${CMAKE_COMMAND}" -E copy "${from}" "${to}"
                       COMMAND "${FEM1D_GZIP}" -9nf "${to}"
                       DEPENDS "${from}" VERBATIM)
  endfunction()
  fem1d_gzip("${PROJECT_SOURCE_DIR}/fem1d.1" fem1d.1)
  fem1d_gzip("${PROJECT_BINARY_DIR}/debian/changelog" changelog.Debian)
  fem1d_gzip("${PROJECT_SOURCE_DIR}/CHANGELOG.md" changelog)
  add_custom_target(fem1d_debian_docs ALL DEPENDS fem1d.1.gz changelog.Debian.gz changelog.gz)
  install(FILES "${PROJECT_BINARY_DIR}/fem1d.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES "${PROJECT_BINARY_DIR}/changelog.Debian.gz" "${PROJECT_BINARY_DIR}/changelog.gz"
          DESTINATION "${doc}")
  # Made from third-party.json by scripts/lib/notices.mjs.
  install(FILES notices/debian-copyright DESTINATION "${doc}" RENAME copyright)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FEM1D_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(FEM1D_DEB_PROGRAM "" CACHE FILEPATH
      "The fem1d of the release archive that the Debian package holds")
  if(NOT IS_ABSOLUTE "${FEM1D_DEB_PROGRAM}" OR NOT EXISTS "${FEM1D_DEB_PROGRAM}")
    message(FATAL_ERROR "a Debian package needs FEM1D_DEB_PROGRAM, "
                        "the absolute path of its archive's fem1d: "
                        "'${FEM1D_DEB_PROGRAM}'")
  endif()
  set_target_properties(fem1d PROPERTIES EXCLUDE_FROM_ALL ON)
  install(PROGRAMS "${FEM1D_DEB_PROGRAM}" DESTINATION ${CMAKE_INSTALL_BINDIR})
  # lintian's statically-linked-binary is overridden: one static binary per CPU, the
  # archive's, which runs on any Linux of its CPU, is the point.
  install(FILES cmake/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME fem1d)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "fem1d assembles the stiffness matrix and the load vector of one fixed model,\n"
      "a bar of length 100 cut into 7 linear elements, held at zero at one end and\n"
      "loaded at the other, in single precision with the Eigen library. It prints\n"
      "them, solves the system with a column-pivoting Householder QR decomposition\n"
      "and prints the solution. It reads no input.")
  string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
  # Debian's name for the package's CPU, from scripts/linux-targets; CPack asks dpkg if none.
  set(FEM1D_DEB_ARCH "" CACHE STRING
      "Debian's name for the CPU of the Debian package (amd64, arm64...); empty: this machine's")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${FEM1D_DEB_ARCH}")
endif()

set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
