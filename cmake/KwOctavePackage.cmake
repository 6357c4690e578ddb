# Writes the Octave package tarball. Run in script mode by the octave_package
# target (KwInstall.cmake) with
#   -DKW_SOURCE_DIR=<repository> -DKW_VERSION=<x.y.z> -DKW_CONTENTS=<contents.cmake>
#   -DKW_STAGE_DIR=<scratch folder> -DKW_TARBALL=<out/kwsiglib-x.y.z.tar.gz>
# KW_CONTENTS sets the source lists of the plug-in targets. The tarball holds
# one folder kwsiglib-<version>/ in the layout pkg install expects:
# DESCRIPTION, INDEX, COPYING, NEWS (the changelog), post_install.m, the help
# files in inst/, and in src/ the listed sources with the headers of their
# folders (no tests), the Makefile and sources.mk, which names the sources.
foreach(var KW_SOURCE_DIR KW_VERSION KW_CONTENTS KW_STAGE_DIR KW_TARBALL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "KwOctavePackage.cmake: ${var} not set")
  endif()
endforeach()
include(${KW_CONTENTS})

set(name kwsiglib-${KW_VERSION})
set(root ${KW_STAGE_DIR}/${name})
file(REMOVE_RECURSE ${KW_STAGE_DIR})
file(MAKE_DIRECTORY ${root}/inst ${root}/src)

set(PROJECT_VERSION ${KW_VERSION})
string(TIMESTAMP KW_PACKAGE_DATE "%Y-%m-%d" UTC)
configure_file(${KW_SOURCE_DIR}/octave-pkg/DESCRIPTION.in ${root}/DESCRIPTION @ONLY)
configure_file(${KW_SOURCE_DIR}/octave-pkg/kwsiglib_version.m.in ${root}/inst/kwsiglib_version.m
               @ONLY)
configure_file(${KW_SOURCE_DIR}/octave-pkg/INDEX ${root}/INDEX COPYONLY)
configure_file(${KW_SOURCE_DIR}/octave-pkg/post_install.m ${root}/post_install.m COPYONLY)
configure_file(${KW_SOURCE_DIR}/COPYING ${root}/COPYING COPYONLY)
configure_file(${KW_SOURCE_DIR}/CHANGELOG.md ${root}/NEWS COPYONLY)
configure_file(${KW_SOURCE_DIR}/welchspec/welchspec.m ${root}/inst/welchspec.m COPYONLY)
configure_file(${KW_SOURCE_DIR}/devtrace/devtrace.m ${root}/inst/devtrace.m COPYONLY)
configure_file(${KW_SOURCE_DIR}/wisdom/kwsiglib_wisdom.m ${root}/inst/kwsiglib_wisdom.m COPYONLY)
file(COPY ${KW_SOURCE_DIR}/octave-pkg/src/ DESTINATION ${root}/src)

set(folders "")
foreach(source ${KW_PRIMITIVE_SOURCES} ${KW_LIBRARY_SOURCES} ${KW_WELCHSPEC_SOURCES}
               ${KW_DEVTRACE_SOURCES} ${KW_WISDOM_SOURCES})
  get_filename_component(folder ${source} DIRECTORY)
  list(APPEND folders ${folder})
  file(COPY ${KW_SOURCE_DIR}/${source} DESTINATION ${root}/src/${folder})
endforeach()
list(REMOVE_DUPLICATES folders)
foreach(folder ${folders})
  file(GLOB headers ${KW_SOURCE_DIR}/${folder}/*.h)
  list(FILTER headers EXCLUDE REGEX "_test[^/]*\\.h$")
  file(COPY ${headers} DESTINATION ${root}/src/${folder})
endforeach()

list(TRANSFORM folders PREPEND "-I")
foreach(list KW_PRIMITIVE_SOURCES KW_LIBRARY_SOURCES KW_WELCHSPEC_SOURCES KW_DEVTRACE_SOURCES
             KW_WISDOM_SOURCES folders)
  list(JOIN ${list} " " ${list}_TEXT)
endforeach()
file(WRITE ${root}/src/sources.mk
     "# The sources of each plug-in, as the CMake build compiles them.\n"
     "PRIMITIVE_SOURCES := ${KW_PRIMITIVE_SOURCES_TEXT}\n"
     "LIBRARY_SOURCES := ${KW_LIBRARY_SOURCES_TEXT}\n"
     "WELCHSPEC_SOURCES := ${KW_WELCHSPEC_SOURCES_TEXT}\n"
     "DEVTRACE_SOURCES := ${KW_DEVTRACE_SOURCES_TEXT}\n"
     "WISDOM_SOURCES := ${KW_WISDOM_SOURCES_TEXT}\n"
     "INCLUDES := ${folders_TEXT}\n")

get_filename_component(out_dir ${KW_TARBALL} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${KW_TARBALL} ${name}
                WORKING_DIRECTORY ${KW_STAGE_DIR} COMMAND_ERROR_IS_FATAL ANY)
