# MEX plug-ins: built for GNU Octave by default (the flags of mkoctfile --mex),
# or with MATLAB's own tooling when KW_MATLAB is on. Every plug-in and its help
# file land in ${KW_MEX_OUTPUT_DIR}, ready for addpath().
set(KW_MEX_OUTPUT_DIR ${PROJECT_BINARY_DIR}/mex)

if(KW_MATLAB)
  find_package(Matlab REQUIRED COMPONENTS MX_LIBRARY)
else()
  find_program(KW_MKOCTFILE NAMES mkoctfile REQUIRED)
  execute_process(COMMAND ${KW_MKOCTFILE} -p OCTINCLUDEDIR
                  OUTPUT_VARIABLE KW_OCTAVE_INCLUDE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
endif()

# kw_add_mex(<name> SOURCES <files...> LIBS <targets...> HELP <file.m>)
function(kw_add_mex name)
  cmake_parse_arguments(M "" "HELP" "SOURCES;LIBS" ${ARGN})
  if(KW_MATLAB)
    # The gateways use the separate-complex array API.
    matlab_add_mex(NAME ${name} MODULE SRC ${M_SOURCES} LINK_TO ${M_LIBS} R2017b)
  else()
    add_library(${name} MODULE ${M_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".mex")
    target_include_directories(${name} SYSTEM PRIVATE ${KW_OCTAVE_INCLUDE_DIR})
    target_link_libraries(${name} PRIVATE ${M_LIBS})
    # Octave resolves the mx* and mex* symbols from the host at load time.
    # The static libraries stay private to each plug-in, so that two loaded
    # plug-ins never bind to each other's copies.
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--exclude-libs,ALL)
  endif()
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${KW_MEX_OUTPUT_DIR})
  kw_set_warnings(${name})
  if(M_HELP)
    configure_file(${M_HELP} ${KW_MEX_OUTPUT_DIR}/${name}.m COPYONLY)
  endif()
endfunction()
