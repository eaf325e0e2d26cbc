# Install rules: the libraries, their public headers, the shipped plug-ins
# (installed by zelmio_add_extension, beside the libraries), the Pd binding's
# configuration file, the tools, a CMake package (find_package(Zelmio) gives
# Zelmio::Foundation, Zelmio::DSP, Zelmio::Modular and Zelmio::Pd) and
# pkg-config files (zelmio-foundation, zelmio, zelmio-modular, zelmio-pd).
include(CMakePackageConfigHelpers)

set(ZELMIO_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zelmio)

install(TARGETS ZelmioFoundation ZelmioDSP ZelmioModular ZelmioPd EXPORT ZelmioTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
install(TARGETS zelmio-info zelmio-selftest
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/Foundation/library/include/
                  ${PROJECT_SOURCE_DIR}/DSP/library/include/
                  ${PROJECT_SOURCE_DIR}/Modular/library/include/
                  ${PROJECT_SOURCE_DIR}/PureData/library/include/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zelmio COMPONENT development
        FILES_MATCHING PATTERN "*.h")

# The Pd binding's start-up reads misc/ZelmioConfiguration.xml in the parent of
# the folder that holds the foundation library (the installed lib folder).
install(FILES ${PROJECT_SOURCE_DIR}/PureData/misc/ZelmioConfiguration.xml
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/../misc COMPONENT runtime)

install(EXPORT ZelmioTargets NAMESPACE Zelmio:: FILE ZelmioTargets.cmake
        DESTINATION ${ZELMIO_INSTALL_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZelmioConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/ZelmioConfig.cmake
  INSTALL_DESTINATION ${ZELMIO_INSTALL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/ZelmioConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/ZelmioConfig.cmake
              ${PROJECT_BINARY_DIR}/package/ZelmioConfigVersion.cmake
        DESTINATION ${ZELMIO_INSTALL_CMAKE_DIR} COMPONENT development)

# pkg-config files; their prefix is worked out from their own place, so an
# installed tree still works after being moved.
file(RELATIVE_PATH zelmio_pc_to_prefix ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" zelmio_pc_to_prefix "${zelmio_pc_to_prefix}")
foreach(pc zelmio-foundation zelmio zelmio-modular zelmio-pd)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/package/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/${pc}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endforeach()
