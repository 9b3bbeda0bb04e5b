# `cmake --install` puts the header, the shared library with its SONAME link, a pkg-config file
# and a CMake package (find_package(mirtavo64) gives mirtavo64::mirtavo64) under the prefix.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(mirtavo64 INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS mirtavo64 EXPORT mirtavo64Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The library looks for its plug-in modules in its own folder.
install(TARGETS ${MIRTAVO_PLUGINS} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/mirtavo64.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(MIRTAVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/mirtavo64)
install(EXPORT mirtavo64Targets NAMESPACE mirtavo64:: DESTINATION ${MIRTAVO_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/mirtavo64Config.cmake.in
  ${CMAKE_BINARY_DIR}/mirtavo64Config.cmake INSTALL_DESTINATION ${MIRTAVO_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/mirtavo64ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/mirtavo64Config.cmake ${CMAKE_BINARY_DIR}/mirtavo64ConfigVersion.cmake
  DESTINATION ${MIRTAVO_CMAKE_DIR})

# The prefix is found from where the file lies, so `cmake --install --prefix DIR` works anywhere.
file(RELATIVE_PATH MIRTAVO_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" MIRTAVO_PC_TO_PREFIX "${MIRTAVO_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/mirtavo64.pc.in ${CMAKE_BINARY_DIR}/mirtavo64.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/mirtavo64.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
