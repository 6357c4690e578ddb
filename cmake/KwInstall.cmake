# Installation and packages, included after all targets are defined.
#
# cmake --install lays out:
#   <prefix>/include/kwsiglib/          the headers of the C++ package, included as
#                                       #include <kwsiglib/PWelch.h> (include path <prefix>/include)
#   <prefix>/lib/libkwprimitives, libkwsiglib, libkwwelch, libkwdevtrace
#                                       static (.a), or shared (.so) with BUILD_SHARED_LIBS=ON
#   <prefix>/lib/cmake/KwSigLib/        the CMake package: find_package(KwSigLib CONFIG) gives
#                                       KwSigLib::primitives, KwSigLib::siglib, KwSigLib::welch
#                                       and KwSigLib::devtrace
#   <prefix>/lib/pkgconfig/kwsiglib.pc  the same for pkg-config: all four libraries
#   <prefix>/lib/kwsiglib/mex/          the plug-ins with their help files, for addpath(),
#                                       and kwsiglib_wisdom
#
# The octave_package target writes out/kwsiglib-<version>.tar.gz for pkg install.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KW_INSTALL_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/kwsiglib)
set(KW_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KwSigLib)
set(KW_INSTALL_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(KW_INSTALL_MEX_DIR ${CMAKE_INSTALL_LIBDIR}/kwsiglib/mex)

# The libraries of the C++ package, each a target of its own that brings the
# ones beneath it: the Welch estimator (CPWelch, CRingBuffer) and the
# deviation estimator (CInstFreqPhaseEst and its stages) on the signal
# library, on the primitive layer.
set(KW_PACKAGE_TARGETS kwprimitives kwsiglib welchspec_core devtrace_core)
set_target_properties(kwprimitives PROPERTIES EXPORT_NAME primitives)
set_target_properties(kwsiglib PROPERTIES EXPORT_NAME siglib)
set_target_properties(welchspec_core PROPERTIES EXPORT_NAME welch OUTPUT_NAME kwwelch)
set_target_properties(devtrace_core PROPERTIES EXPORT_NAME devtrace OUTPUT_NAME kwdevtrace)
if(BUILD_SHARED_LIBS)
  # Before 1.0 a minor release may change the interface. Each library finds
  # the ones beneath it in its own folder.
  set_target_properties(${KW_PACKAGE_TARGETS} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
    INSTALL_RPATH "$ORIGIN")
endif()
install(TARGETS ${KW_PACKAGE_TARGETS} EXPORT KwSigLibTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT KwSigLibTargets NAMESPACE KwSigLib:: DESTINATION ${KW_INSTALL_CMAKE_DIR})

# kw_install_package_headers(<targets...>)
# Installs into <prefix>/include/kwsiglib/ the headers of the targets'
# classes (the header beside each of their sources) and every header those
# include, found in the targets' folders: a class added to a target brings
# its header, while the gateways' headers in the same folders, the layers'
# private ones and test helpers stay out. All land in one folder, where the
# headers include each other as in the tree: a name found in two folders, or
# in none, fails here.
function(kw_install_package_headers)
  kw_absolute_sources(sources ${ARGN})
  set(folders "")
  set(pending "")
  foreach(source ${sources})
    cmake_path(GET source PARENT_PATH folder)
    list(APPEND folders ${folder})
    cmake_path(REPLACE_EXTENSION source LAST_ONLY .h OUTPUT_VARIABLE header)
    if(EXISTS ${header})
      list(APPEND pending ${header})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(headers "")
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST headers)
      continue()
    endif()
    list(APPEND headers ${header})
    file(STRINGS ${header} includes REGEX "^#include \"[^\"]+\"")
    foreach(include ${includes})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" name "${include}")
      set(found "")
      foreach(folder ${folders})
        if(EXISTS ${folder}/${name})
          list(APPEND found ${folder}/${name})
        endif()
      endforeach()
      list(LENGTH found count)
      if(NOT count EQUAL 1)
        message(FATAL_ERROR "${header} includes ${name}, found in ${count} of the package's "
                            "folders instead of one")
      endif()
      list(APPEND pending ${found})
    endforeach()
  endwhile()
  set(names "")
  foreach(header ${headers})
    cmake_path(GET header FILENAME name)
    if(name IN_LIST names)
      message(FATAL_ERROR "${header}: a header of the same name is installed from another folder")
    endif()
    list(APPEND names ${name})
  endforeach()
  # A header's includes decide what is installed: editing them reconfigures.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${headers})
  install(FILES ${headers} DESTINATION ${KW_INSTALL_INCLUDE_DIR})
endfunction()
kw_install_package_headers(${KW_PACKAGE_TARGETS})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KwSigLibConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/KwSigLibConfig.cmake
                              INSTALL_DESTINATION ${KW_INSTALL_CMAKE_DIR})
# Before 1.0 a minor release may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KwSigLibConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KwSigLibConfig.cmake
              ${PROJECT_BINARY_DIR}/KwSigLibConfigVersion.cmake
        DESTINATION ${KW_INSTALL_CMAKE_DIR})

# pkg-config: the prefix is found from the file's own place, so that the
# package may be installed with any --prefix.
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR} OR IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
  message(FATAL_ERROR "kwsiglib.pc needs CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_INCLUDEDIR relative "
                      "to the prefix")
endif()
file(RELATIVE_PATH KW_PC_PREFIX /${KW_INSTALL_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" KW_PC_PREFIX "${KW_PC_PREFIX}")
foreach(target ${KW_PACKAGE_TARGETS})
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  list(PREPEND KW_PC_LIBS -l${name})
endforeach()
list(JOIN KW_PC_LIBS " " KW_PC_LIBS)
configure_file(${PROJECT_SOURCE_DIR}/cmake/kwsiglib.pc.in ${PROJECT_BINARY_DIR}/kwsiglib.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kwsiglib.pc DESTINATION ${KW_INSTALL_PKGCONFIG_DIR})

if(KW_MEX)
  # The release, for the host side: kwsiglib_version() beside the plug-ins.
  configure_file(${PROJECT_SOURCE_DIR}/octave-pkg/kwsiglib_version.m.in
                 ${KW_MEX_OUTPUT_DIR}/kwsiglib_version.m @ONLY)
  install(TARGETS welchspec devtrace kwsiglib_wisdom LIBRARY DESTINATION ${KW_INSTALL_MEX_DIR})
  install(FILES ${KW_MEX_OUTPUT_DIR}/welchspec.m ${KW_MEX_OUTPUT_DIR}/devtrace.m
                ${KW_MEX_OUTPUT_DIR}/kwsiglib_version.m ${KW_MEX_OUTPUT_DIR}/kwsiglib_wisdom.m
          DESTINATION ${KW_INSTALL_MEX_DIR})
endif()

# kw_package_sources(<variable> <targets...>)
# The sources of the targets, relative to the repository root, but for the
# interleaved-storage marker, which mkoctfile -R2018a adds itself.
function(kw_package_sources variable)
  kw_absolute_sources(sources ${ARGN})
  set(result "")
  foreach(source ${sources})
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
    list(APPEND result ${source})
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
  kw_package_sources(devtrace_sources devtrace devtrace_run devtrace_options devtrace_core)
  kw_package_sources(wisdom_sources kwsiglib_wisdom kwwisdom)
  set(contents ${PROJECT_BINARY_DIR}/octave-pkg/contents.cmake)
  file(CONFIGURE OUTPUT ${contents} CONTENT [[
set(KW_PRIMITIVE_SOURCES "@primitive_sources@")
set(KW_LIBRARY_SOURCES "@library_sources@")
set(KW_WELCHSPEC_SOURCES "@welchspec_sources@")
set(KW_DEVTRACE_SOURCES "@devtrace_sources@")
set(KW_WISDOM_SOURCES "@wisdom_sources@")
]] @ONLY)
  set(KW_OCTAVE_PACKAGE ${PROJECT_SOURCE_DIR}/out/kwsiglib-${PROJECT_VERSION}.tar.gz)
  add_custom_target(octave_package
    COMMAND ${CMAKE_COMMAND} -DKW_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DKW_VERSION=${PROJECT_VERSION}
            -DKW_CONTENTS=${contents} -DKW_STAGE_DIR=${PROJECT_BINARY_DIR}/octave-pkg/stage
            -DKW_TARBALL=${KW_OCTAVE_PACKAGE} -P ${PROJECT_SOURCE_DIR}/cmake/KwOctavePackage.cmake
    COMMENT "Writing ${KW_OCTAVE_PACKAGE}" VERBATIM)
endif()
