# libFuzzer targets: every library is instrumented for coverage and built
# with AddressSanitizer and UndefinedBehaviorSanitizer, and any sanitizer
# report aborts the run, so that the fuzzer records it as a finding. Only the
# fuzz targets link libFuzzer's driver.
if(KW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KW_FUZZ needs Clang (configure with CC=clang CXX=clang++)")
  endif()
  if(KW_SANITIZE)
    message(FATAL_ERROR "KW_FUZZ brings its own sanitizers: leave KW_SANITIZE off")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
