# Debian package of kavsol: the program, its manual page and its documentation (cpack -G DEB).

set(CPACK_PACKAGE_NAME "kavsol")
set(CPACK_PACKAGE_VENDOR "KAVSOL developers")
set(CPACK_PACKAGE_CONTACT "KAVSOL developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compressor for single files")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "kavsol")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# The build keeps its debugging information; the package does not need it.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "KAVSOL developers")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "KAVSOL packs one file into one archive and restores it, with LZ77,\n\
multimedia difference filters, Huffman and arithmetic coding, or storing.\n\
It lists and tests archives and shows the CRC-32 and the redundancy of any\n\
file. Texts in English or Russian.")
# The library dependencies come from the binary itself where the Debian tool for that is
# installed; otherwise the C and C++ run-time libraries are named by hand.
find_program(KAVSOL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KAVSOL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

# The package holds the program; the library's files (component "library") are for
# cmake --install.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};kavsol;Unspecified;/")

include(CPack)
