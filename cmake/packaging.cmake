# The installed documents (manual page, manuals, changelog, copyright) and the Debian package.
#
# The manual page and the changelog are installed compressed (gzip -9n: no name or time stamp
# in the file, so that the same sources make the same package), as Debian wants them; man
# reads the compressed page as well. Paths are relative to the installation prefix.

include(GNUInstallDirs)

set(KAVSOL_PACKAGE_CONTACT "KAVSOL developers <kavsol-developers@example.org>"
  CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")

find_program(KAVSOL_GZIP gzip REQUIRED)
set(KAVSOL_DOC_BUILD_DIR ${CMAKE_BINARY_DIR}/installed-docs)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${CMAKE_BINARY_DIR}/changelog.debian
  @ONLY)

# Compresses `source` into `output`.gz in the build tree, again whenever the source changes.
function(kavsol_compressed_copy source output)
  add_custom_command(OUTPUT ${KAVSOL_DOC_BUILD_DIR}/${output}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${KAVSOL_DOC_BUILD_DIR}/${output}
    COMMAND ${KAVSOL_GZIP} -9nf ${KAVSOL_DOC_BUILD_DIR}/${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()
kavsol_compressed_copy(${CMAKE_SOURCE_DIR}/docs/kavsol.1 kavsol.1)
kavsol_compressed_copy(${CMAKE_BINARY_DIR}/changelog.debian changelog)
add_custom_target(kavsol_installed_docs ALL
  DEPENDS ${KAVSOL_DOC_BUILD_DIR}/kavsol.1.gz ${KAVSOL_DOC_BUILD_DIR}/changelog.gz)

install(FILES ${KAVSOL_DOC_BUILD_DIR}/kavsol.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES docs/kavsol.man docs/kavsol.ru.man ${KAVSOL_DOC_BUILD_DIR}/changelog.gz
              ${CMAKE_CURRENT_LIST_DIR}/debian/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(KAVSOL_STATIC_PROGRAM)
  # Why the static link is deliberate, for lintian (see cmake/debian/lintian-overrides).
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME kavsol)
endif()

set(CPACK_PACKAGE_NAME "kavsol")
set(CPACK_PACKAGE_VENDOR "KAVSOL developers")
set(CPACK_PACKAGE_CONTACT "${KAVSOL_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compressor for single files")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "kavsol")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# The package holds the program without its symbols, whatever the build type.
set(CPACK_STRIP_FILES ON)
# Package files with the owner and modes Debian expects, whoever builds them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KAVSOL_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "KAVSOL packs one file into one archive and restores it, with LZ77,\n\
multimedia difference filters, Huffman and arithmetic coding, or storing.\n\
It lists and tests archives and shows the CRC-32 and the redundancy of any\n\
file. Texts in English or Russian.")
# A static program depends on no library. Otherwise the dependencies come from the binary
# itself where the Debian tool for that is installed, or the C and C++ run-time libraries are
# named by hand.
find_program(KAVSOL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KAVSOL_STATIC_PROGRAM)
  unset(CPACK_DEBIAN_PACKAGE_DEPENDS)
elseif(KAVSOL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

# The package holds the program; the library's files (component "library") are for
# cmake --install.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};kavsol;Unspecified;/")

include(CPack)
