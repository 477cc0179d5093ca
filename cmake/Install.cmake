# What `cmake --install` installs: the library, its headers, a pkg-config file and a CMake package.

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vantik)
install(TARGETS vantik EXPORT vantik INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/vantik TYPE INCLUDE)
install(EXPORT vantik NAMESPACE vantik:: FILE vantik-config.cmake DESTINATION ${package_dir})
write_basic_package_version_file(vantik-config-version.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vantik-config-version.cmake DESTINATION ${package_dir})

# The pkg-config file finds the rest relative to itself, so the prefix may be chosen at install time.
file(RELATIVE_PATH PC_TO_INCLUDE ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/vantik.pc.in vantik.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vantik.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
