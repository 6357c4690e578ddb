# MEX plug-ins: built for GNU Octave by default (the flags of mkoctfile --mex),
# or with MATLAB's own tooling when KW_MATLAB is on. Every plug-in and its help
# file land in ${KW_MEX_OUTPUT_DIR}, ready for addpath().
#
# Array API. With KW_INTERLEAVED_COMPLEX (the default) the plug-ins use the
# interleaved-complex API (MATLAB R2018a, mkoctfile -R2018a): the host hands
# complex arrays over in their own interleaved storage, which the readers in
# mexsupport/ use where it lies. Without it they use the separate-complex API
# (R2017b), for which Octave builds split copies of every complex input.
# Octave builds with the interleaved API and tests also build every plug-in
# with the separate-complex API into ${KW_MEX_SEPARATE_OUTPUT_DIR}, so that the
# end-to-end tests run against both.
option(KW_INTERLEAVED_COMPLEX "Build the MEX plug-ins with the interleaved-complex array API" ON)

set(KW_MEX_OUTPUT_DIR ${PROJECT_BINARY_DIR}/mex)
set(KW_MEX_SEPARATE_OUTPUT_DIR ${PROJECT_BINARY_DIR}/mex-separate)
# Modules that only tests load, kept out of the plug-in folders.
set(KW_MEX_TEST_OUTPUT_DIR ${PROJECT_BINARY_DIR}/mex-test)

if(KW_MATLAB)
  find_package(Matlab REQUIRED COMPONENTS MX_LIBRARY)
else()
  find_program(KW_MKOCTFILE NAMES mkoctfile REQUIRED)
  execute_process(COMMAND ${KW_MKOCTFILE} -p OCTINCLUDEDIR
                  OUTPUT_VARIABLE KW_OCTAVE_INCLUDE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
endif()

# The builds made in this tree, each a variant name: "interleaved" or
# "separate". The first is the one installed and used by the demo.
if(KW_INTERLEAVED_COMPLEX)
  set(KW_MEX_VARIANTS interleaved)
  if(NOT KW_MATLAB AND KW_TESTS)
    list(APPEND KW_MEX_VARIANTS separate)
  endif()
else()
  set(KW_MEX_VARIANTS separate)
endif()
list(GET KW_MEX_VARIANTS 0 KW_MEX_PRIMARY_VARIANT)

# kw_mex_variant_suffix(<variant> <out>): "" for the primary build, else
# "_<variant>"; appended to target names and output folders.
function(kw_mex_variant_suffix variant out)
  if(variant STREQUAL KW_MEX_PRIMARY_VARIANT)
    set(${out} "" PARENT_SCOPE)
  else()
    set(${out} "_${variant}" PARENT_SCOPE)
  endif()
endfunction()

# kw_mex_output_dir(<variant> <out> [TEST])
function(kw_mex_output_dir variant out)
  cmake_parse_arguments(D "TEST" "" "" ${ARGN})
  if(D_TEST)
    set(dir ${KW_MEX_TEST_OUTPUT_DIR}/${variant})
  elseif(variant STREQUAL KW_MEX_PRIMARY_VARIANT)
    set(dir ${KW_MEX_OUTPUT_DIR})
  else()
    set(dir ${KW_MEX_SEPARATE_OUTPUT_DIR})
  endif()
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

# kw_mex_use_api(<target> <variant>): the host's headers and the array API of
# the variant, for every source of the target that includes mex.h.
function(kw_mex_use_api target variant)
  if(KW_MATLAB)
    target_include_directories(${target} SYSTEM PUBLIC ${Matlab_INCLUDE_DIRS})
    if(variant STREQUAL "interleaved")
      target_compile_definitions(${target} PUBLIC MATLAB_DEFAULT_RELEASE=R2018a)
    else()
      target_compile_definitions(${target} PUBLIC MATLAB_DEFAULT_RELEASE=R2017b)
    endif()
  else()
    target_include_directories(${target} SYSTEM PUBLIC ${KW_OCTAVE_INCLUDE_DIR})
    if(variant STREQUAL "interleaved")
      target_compile_definitions(${target} PUBLIC MX_HAS_INTERLEAVED_COMPLEX=1)
    endif()
  endif()
endfunction()

# kw_add_mex(<name> SOURCES <files...> LIBS <targets...> [HELP <file.m>] [TEST])
# One plug-in per build variant, each linked with the gateway support of its
# array API (kwmexsupport, kwmexsupport_separate). TEST puts the modules in
# ${KW_MEX_TEST_OUTPUT_DIR}/<variant> instead of the plug-in folders.
function(kw_add_mex name)
  cmake_parse_arguments(M "TEST" "HELP" "SOURCES;LIBS" ${ARGN})
  set(test_flag "")
  if(M_TEST)
    set(test_flag TEST)
  endif()
  foreach(variant IN LISTS KW_MEX_VARIANTS)
    kw_mex_variant_suffix(${variant} suffix)
    kw_mex_output_dir(${variant} output_dir ${test_flag})
    set(target ${name}${suffix})
    if(KW_MATLAB)
      if(variant STREQUAL "interleaved")
        set(api R2018a)
      else()
        set(api R2017b)
      endif()
      matlab_add_mex(NAME ${target} MODULE SRC ${M_SOURCES} LINK_TO ${M_LIBS}
                     kwmexsupport${suffix} ${api})
    else()
      add_library(${target} MODULE ${M_SOURCES})
      set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".mex")
      target_link_libraries(${target} PRIVATE ${M_LIBS} kwmexsupport${suffix})
      if(variant STREQUAL "interleaved")
        # Octave hands out interleaved storage only to a module that exports
        # this marker (what mkoctfile -R2018a adds); the macro alone is not
        # enough. It is compiled into the module itself, since the exported
        # symbols of the static libraries are hidden below.
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/mexsupport/InterleavedComplexMarker.cpp)
      endif()
      # Octave resolves the mx* and mex* symbols from the host at load time.
      # The static libraries stay private to each plug-in, so that two loaded
      # plug-ins never bind to each other's copies.
      target_link_options(${target} PRIVATE -Wl,-Bsymbolic -Wl,--exclude-libs,ALL)
    endif()
    kw_mex_use_api(${target} ${variant})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name}
                                               LIBRARY_OUTPUT_DIRECTORY ${output_dir})
    kw_set_warnings(${target})
    if(M_HELP)
      configure_file(${M_HELP} ${output_dir}/${name}.m COPYONLY)
    endif()
  endforeach()
endfunction()
