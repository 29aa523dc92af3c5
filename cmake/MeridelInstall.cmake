# Install rules and package files: the public headers, the shared libraries, a
# CMake package (find_package(MeridelExtensionData) -> Meridel::ExtensionData),
# a pkg-config file, the generated version header and the CPack packages.
#
# Included from the top-level CMakeLists.txt once the targets exist; everything
# here works on those targets from the outside (install(TARGETS) and target
# properties across directories).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(CheckLinkerFlag)

option(MERIDEL_INSTALL "Generate the install rules and packages" ${meridel_top_level})

set(meridel_library_targets meridel_extension_data meridel_oxl meridel_qel meridel_platform_io
                            meridel_nfyx)

# --- Version header -----------------------------------------------------------
# Generated into the build tree; <meridel/Version.h> finds it through the
# generated include directory, in builds and in the installed tree alike.
set(MERIDEL_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Version.h.in
               ${MERIDEL_GENERATED_INCLUDE_DIR}/meridel/Version.h @ONLY)
foreach(target meridel_extension_data_objects meridel_extension_data
               meridel_extension_data_internal)
  if(TARGET ${target})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "OBJECT_LIBRARY")
      target_include_directories(${target} PRIVATE ${MERIDEL_GENERATED_INCLUDE_DIR})
    else()
      target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${MERIDEL_GENERATED_INCLUDE_DIR}>)
    endif()
  endif()
endforeach()

# The public headers need C++17 (inline variables, nested namespaces).
target_compile_features(meridel_extension_data INTERFACE cxx_std_17)

# --- Exported symbols ---------------------------------------------------------
# The library compiles with hidden visibility, so only what MERIDEL_API marks
# is exported. The standard library's namespace has default visibility,
# though, so out-of-line template instantiations (std::vector<...>::
# _M_default_append and the like) would be exported as weak symbols too, a set
# that changes with the compiler and the optimisation level. The version script
# keeps them local; abi/meridel-extension-data.symbols lists what remains and
# .ci/check-symbols.sh compares it with the build.
set(meridel_version_script ${CMAKE_CURRENT_LIST_DIR}/meridel-extension-data.map)
check_linker_flag(CXX "LINKER:--version-script=${meridel_version_script}"
                  MERIDEL_LINKER_HAS_VERSION_SCRIPT)
if(MERIDEL_LINKER_HAS_VERSION_SCRIPT)
  target_link_options(meridel_extension_data PRIVATE
    "LINKER:--version-script=${meridel_version_script}")
  set_property(TARGET meridel_extension_data APPEND PROPERTY
    LINK_DEPENDS ${meridel_version_script})
endif()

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
# Every header under meridel/ keeps its include path, except the internal ones.
set(meridel_internal_headers
  envelope/Base64Kernels.h
  envelope/HostContent.h
)
file(GLOB_RECURSE meridel_headers RELATIVE ${PROJECT_SOURCE_DIR}/meridel CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/meridel/*.h)
list(REMOVE_ITEM meridel_headers ${meridel_internal_headers})
list(FILTER meridel_headers EXCLUDE REGEX "(^|/)internal/")
foreach(header IN LISTS meridel_headers)
  get_filename_component(subdir ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/meridel/${header}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/meridel/${subdir})
endforeach()
install(FILES ${MERIDEL_GENERATED_INCLUDE_DIR}/meridel/Version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/meridel)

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
set(meridel_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# The prefix as seen from the .pc file's folder ("../.." for lib/pkgconfig).
file(RELATIVE_PATH MERIDEL_PC_PREFIX_FROM_PCDIR /prefix/${meridel_pc_dir} /prefix)
string(REGEX REPLACE "/$" "" MERIDEL_PC_PREFIX_FROM_PCDIR "${MERIDEL_PC_PREFIX_FROM_PCDIR}")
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
