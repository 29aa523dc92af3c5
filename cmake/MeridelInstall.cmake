# Install rules and package files: the public headers, the shared libraries, a
# CMake package (find_package(MeridelExtensionData) -> Meridel::ExtensionData),
# a pkg-config file, the generated version header and the CPack packages.
#
# Included from the top-level CMakeLists.txt once the targets exist; it only
# installs: the targets' build settings live beside their add_library.
include(CMakePackageConfigHelpers)

option(MERIDEL_INSTALL "Generate the install rules and packages" ${meridel_top_level})

set(meridel_library_targets meridel_extension_data meridel_oxl meridel_qel meridel_platform_io
                            meridel_nfyx)

# --- Target names as consumers see them ----------------------------------------
set_target_properties(meridel_extension_data PROPERTIES EXPORT_NAME ExtensionData)
set_target_properties(meridel_oxl PROPERTIES EXPORT_NAME HostOxl)
set_target_properties(meridel_qel PROPERTIES EXPORT_NAME HostQel)
set_target_properties(meridel_platform_io PROPERTIES EXPORT_NAME HostPlatformIO)
set_target_properties(meridel_nfyx PROPERTIES EXPORT_NAME HostNfyx)

if(NOT MERIDEL_INSTALL)
  return()
endif()

# The installed libraries find each other in their own folder, wherever the
# tree is moved.
set_target_properties(${meridel_library_targets} PROPERTIES INSTALL_RPATH "$ORIGIN")

set(MERIDEL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/MeridelExtensionData
    CACHE STRING "Where the CMake package files are installed, relative to the prefix")
mark_as_advanced(MERIDEL_INSTALL_CMAKEDIR)

# --- Headers --------------------------------------------------------------------
# Every header under meridel/ keeps its include path; internal/ folders and
# the front-ends' engine (parallel/, not part of the library) stay out.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/meridel/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/meridel
        FILES_MATCHING PATTERN "*.h"
        PATTERN "internal" EXCLUDE
        PATTERN "parallel" EXCLUDE)
install(FILES ${MERIDEL_GENERATED_INCLUDE_DIR}/meridel/Version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/meridel)

# Valgrind suppressions for programs that use the library (docs/reliability.md).
install(FILES ${PROJECT_SOURCE_DIR}/valgrind/glibc-wmemcmp-avx2.supp
        DESTINATION ${CMAKE_INSTALL_DATADIR}/meridel-extension-data)

# --- Libraries and the CMake package --------------------------------------------
install(TARGETS ${meridel_library_targets}
  EXPORT MeridelExtensionDataTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT MeridelExtensionDataTargets
  NAMESPACE Meridel::
  DESTINATION ${MERIDEL_INSTALL_CMAKEDIR})

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/MeridelExtensionDataConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/MeridelExtensionDataConfig.cmake
  INSTALL_DESTINATION ${MERIDEL_INSTALL_CMAKEDIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/package/MeridelExtensionDataConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/package/MeridelExtensionDataConfig.cmake
  ${PROJECT_BINARY_DIR}/package/MeridelExtensionDataConfigVersion.cmake
  DESTINATION ${MERIDEL_INSTALL_CMAKEDIR})

# --- pkg-config -------------------------------------------------------------------
# Paths inside the prefix are written relative to the .pc file's folder, so
# that the installed tree may be moved as a whole. An absolute
# CMAKE_INSTALL_LIBDIR puts the .pc file outside that tree: then every path is
# written as it is.
set(meridel_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
foreach(kind INCLUDEDIR LIBDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(MERIDEL_PC_${kind} "${CMAKE_INSTALL_FULL_${kind}}")
  else()
    file(RELATIVE_PATH relative /prefix/${meridel_pc_dir} /prefix/${CMAKE_INSTALL_${kind}})
    string(REGEX REPLACE "/$" "" relative "${relative}")
    set(MERIDEL_PC_${kind} "\${pcfiledir}/${relative}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/meridel-extension-data.pc.in
               ${PROJECT_BINARY_DIR}/package/meridel-extension-data.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/meridel-extension-data.pc
        DESTINATION ${meridel_pc_dir})

# --- CPack: a .tar.gz and a .deb of the installed tree ------------------------------
set(CPACK_PACKAGE_NAME meridel-extension-data)
set(CPACK_PACKAGE_VENDOR "Meridel developers")
set(CPACK_PACKAGE_CONTACT "Meridel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_PACKAGE_FILE_NAME
    "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_PACKAGE_NAME meridel-extension-data)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Meridel developers")
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies from the libraries' own needs when dpkg-shlibdeps is at hand.
find_program(MERIDEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(MERIDEL_DPKG_SHLIBDEPS)
if(MERIDEL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()
include(CPack)
