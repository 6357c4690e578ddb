# Installation and packages, included after all targets are defined.
#
# cmake --install lays out:
#   <prefix>/include/kwsiglib/          headers of KwSigLib and the primitive layer
#   <prefix>/lib/libkwsiglib.a, libkwprimitives.a
#   <prefix>/lib/cmake/KwSigLib/        the CMake package: find_package(KwSigLib CONFIG)
#                                       gives KwSigLib::siglib and KwSigLib::primitives
#   <prefix>/lib/kwsiglib/mex/          the plug-ins with their help files, for addpath()
#
# The octave_package target writes out/kwsiglib-<version>.tar.gz for pkg install.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KW_INSTALL_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/kwsiglib)
set(KW_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KwSigLib)
set(KW_INSTALL_MEX_DIR ${CMAKE_INSTALL_LIBDIR}/kwsiglib/mex)

set_target_properties(kwprimitives PROPERTIES EXPORT_NAME primitives)
set_target_properties(kwsiglib PROPERTIES EXPORT_NAME siglib)
install(TARGETS kwprimitives kwsiglib EXPORT KwSigLibTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${KW_INSTALL_INCLUDE_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/primitives/ipps.h DESTINATION ${KW_INSTALL_INCLUDE_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/siglib/ DESTINATION ${KW_INSTALL_INCLUDE_DIR}
        FILES_MATCHING PATTERN "*.h")
install(EXPORT KwSigLibTargets NAMESPACE KwSigLib:: DESTINATION ${KW_INSTALL_CMAKE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KwSigLibConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/KwSigLibConfig.cmake
                              INSTALL_DESTINATION ${KW_INSTALL_CMAKE_DIR})
# Before 1.0 a minor release may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KwSigLibConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KwSigLibConfig.cmake
              ${PROJECT_BINARY_DIR}/KwSigLibConfigVersion.cmake
        DESTINATION ${KW_INSTALL_CMAKE_DIR})

if(KW_MEX)
  # The release, for the host side: kwsiglib_version() beside the plug-ins.
  configure_file(${PROJECT_SOURCE_DIR}/octave-pkg/kwsiglib_version.m.in
                 ${KW_MEX_OUTPUT_DIR}/kwsiglib_version.m @ONLY)
  install(TARGETS welchspec devtrace LIBRARY DESTINATION ${KW_INSTALL_MEX_DIR})
  install(FILES ${KW_MEX_OUTPUT_DIR}/welchspec.m ${KW_MEX_OUTPUT_DIR}/devtrace.m
                ${KW_MEX_OUTPUT_DIR}/kwsiglib_version.m
          DESTINATION ${KW_INSTALL_MEX_DIR})
endif()

# kw_package_sources(<variable> <targets...>)
# The sources of the targets, relative to the repository root, but for the
# interleaved-storage marker, which mkoctfile -R2018a adds itself.
function(kw_package_sources variable)
  set(result "")
  foreach(target ${ARGN})
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
      cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
      list(APPEND result ${source})
    endforeach()
  endforeach()
  list(FILTER result EXCLUDE REGEX "InterleavedComplexMarker\\.cpp$")
  set(${variable} "${result}" PARENT_SCOPE)
endfunction()

# The Octave package is built from the sources of the Octave plug-in targets,
# so that it compiles exactly what the CMake build compiles.
if(KW_MEX AND NOT KW_MATLAB)
  kw_package_sources(primitive_sources kwprimitives)
  kw_package_sources(library_sources kwsiglib kwmexreaders kwmexsupport)
  kw_package_sources(welchspec_sources welchspec welchspec_run welchspec_options welchspec_core)
  kw_package_sources(devtrace_sources devtrace devtrace_run devtrace_core)
  set(contents ${PROJECT_BINARY_DIR}/octave-pkg/contents.cmake)
  file(CONFIGURE OUTPUT ${contents} CONTENT [[
set(KW_PRIMITIVE_SOURCES "@primitive_sources@")
set(KW_LIBRARY_SOURCES "@library_sources@")
set(KW_WELCHSPEC_SOURCES "@welchspec_sources@")
set(KW_DEVTRACE_SOURCES "@devtrace_sources@")
]] @ONLY)
  set(KW_OCTAVE_PACKAGE ${PROJECT_SOURCE_DIR}/out/kwsiglib-${PROJECT_VERSION}.tar.gz)
  add_custom_target(octave_package
    COMMAND ${CMAKE_COMMAND} -DKW_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DKW_VERSION=${PROJECT_VERSION}
            -DKW_CONTENTS=${contents} -DKW_STAGE_DIR=${PROJECT_BINARY_DIR}/octave-pkg/stage
            -DKW_TARBALL=${KW_OCTAVE_PACKAGE} -P ${PROJECT_SOURCE_DIR}/cmake/KwOctavePackage.cmake
    COMMENT "Writing ${KW_OCTAVE_PACKAGE}" VERBATIM)
endif()
