# The install layout of a POSIX system (GNUInstallDirs): the command, the shared library
# with its SONAME and development link, the header, a CMake package (Pelmor::Pelmor) and a
# pkg-config file. Nothing installed names the folder it was installed to, so a prefix
# can be moved or unpacked anywhere.
if(WIN32)
  return()
endif()

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(Pelmor PROPERTIES
  VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}
  SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(Pelmor INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS Pelmor EXPORT PelmorTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS pelmor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/converter/include/pelmor/pelmor.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pelmor)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pelmor)

set(PELMOR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Pelmor)
install(EXPORT PelmorTargets NAMESPACE Pelmor:: DESTINATION ${PELMOR_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/PelmorConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/PelmorConfig.cmake
                              INSTALL_DESTINATION ${PELMOR_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/PelmorConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/PelmorConfig.cmake ${CMAKE_BINARY_DIR}/PelmorConfigVersion.cmake
        DESTINATION ${PELMOR_CMAKE_DIR})

# The .pc finds its prefix from its own folder, however deep the library folder lies.
set(PELMOR_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH PELMOR_PC_TO_PREFIX /${PELMOR_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" PELMOR_PC_TO_PREFIX "${PELMOR_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/pelmor.pc.in ${CMAKE_BINARY_DIR}/pelmor.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/pelmor.pc DESTINATION ${PELMOR_PKGCONFIG_DIR})
