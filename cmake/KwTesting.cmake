include(GoogleTest)

# kw_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable, its test cases registered with CTest.
function(kw_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  kw_set_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
endfunction()

# Environment for tests that load the plug-ins into a host process: in a
# sanitizer build the host must load the sanitizer runtimes first, which the
# test runners do through KW_OCTAVE_PRELOAD for the host process alone. Leak
# detection is on, with Octave's own allocations suppressed (see
# tests/lsan_octave.supp for why the recorded stacks are three frames deep).
set(KW_HOST_TEST_ENVIRONMENT "")
if(KW_SANITIZE)
  foreach(runtime libasan.so libubsan.so)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND preload ${path})
  endforeach()
  # Built in tests/ (KeepModulesLoaded.cpp).
  list(APPEND preload ${PROJECT_BINARY_DIR}/host-test/libkw_keep_modules_loaded.so)
  list(JOIN preload ":" preload)
  set(KW_HOST_TEST_ENVIRONMENT "KW_OCTAVE_PRELOAD=${preload}"
      "ASAN_OPTIONS=detect_leaks=1:malloc_context_size=3"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan_octave.supp")
endif()

# kw_add_octave_test(<name> <file.m> [TEST_MODULES])
# Runs the %!test blocks of an Octave file against the built plug-ins, once
# for every array API built in this tree: <name> against the primary build,
# <name>_<variant> against the others. TEST_MODULES runs it against the
# test-only modules of each build instead.
function(kw_add_octave_test name file)
  cmake_parse_arguments(T "TEST_MODULES" "" "" ${ARGN})
  set(test_flag "")
  if(T_TEST_MODULES)
    set(test_flag TEST)
  endif()
  foreach(variant IN LISTS KW_MEX_VARIANTS)
    kw_mex_variant_suffix(${variant} suffix)
    kw_mex_output_dir(${variant} mex_dir ${test_flag})
    add_test(NAME ${name}${suffix}
             COMMAND bash ${PROJECT_SOURCE_DIR}/tests/run_octave_test.sh ${mex_dir}
                     ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    set(environment ${KW_HOST_TEST_ENVIRONMENT} KW_MEX_VARIANT=${variant})
    set_tests_properties(${name}${suffix} PROPERTIES TIMEOUT 900 ENVIRONMENT "${environment}")
  endforeach()
endfunction()

# kw_add_python_test(<name> <file.py>)
# A Python test (Debian's interpreter, with numpy and scipy) that drives the
# plug-ins through octave-cli; it receives the plug-in folder as argument and
# runs once for every array API built in this tree, like kw_add_octave_test.
function(kw_add_python_test name file)
  foreach(variant IN LISTS KW_MEX_VARIANTS)
    kw_mex_variant_suffix(${variant} suffix)
    kw_mex_output_dir(${variant} mex_dir)
    add_test(NAME ${name}${suffix}
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/${file} ${mex_dir})
    set(environment ${KW_HOST_TEST_ENVIRONMENT} KW_MEX_VARIANT=${variant})
    set_tests_properties(${name}${suffix} PROPERTIES TIMEOUT 900 ENVIRONMENT "${environment}")
  endforeach()
endfunction()
