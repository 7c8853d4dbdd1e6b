# Installing libkavsol: the static and the shared library, the header, a pkg-config file and
# a CMake package (find_package(kavsol) gives kavsol::kavsol and kavsol::kavsol_static).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS kavsol_format kavsol_shared EXPORT kavsolTargets COMPONENT library
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/kavsol/kavsol.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kavsol COMPONENT library)

set(KAVSOL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kavsol)
install(EXPORT kavsolTargets NAMESPACE kavsol:: DESTINATION ${KAVSOL_CMAKE_DIR}
  COMPONENT library)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/kavsolConfig.cmake.in
  ${CMAKE_BINARY_DIR}/kavsolConfig.cmake INSTALL_DESTINATION ${KAVSOL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kavsolConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kavsolConfig.cmake ${CMAKE_BINARY_DIR}/kavsolConfigVersion.cmake
  DESTINATION ${KAVSOL_CMAKE_DIR} COMPONENT library)

configure_file(${CMAKE_SOURCE_DIR}/cmake/kavsol.pc.in ${CMAKE_BINARY_DIR}/kavsol.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kavsol.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT library)
