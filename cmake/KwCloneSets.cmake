# Processor clone sets (primitives/CloneSets.h): every clone of a function
# must round each product and sum as written, so that results do not depend
# on the processor. That holds only without fused multiply-adds, which an
# AVX-512 or FMA clone would otherwise contract products and sums into.

# kw_use_clone_sets(<target>)
# For a target whose sources mark functions with a clone set.
function(kw_use_clone_sets target)
  target_compile_options(${target} PRIVATE -ffp-contract=off)
  set_property(TARGET ${target} PROPERTY KW_USES_CLONE_SETS ON)
endfunction()

# kw_check_clone_sets([<directory>])
# Fails the configuration when a target of the directory or below has a
# source that marks a function with a clone set (a KW_..._CLONES macro at the
# start of a line) but was not given kw_use_clone_sets().
function(kw_check_clone_sets)
  set(directory ${PROJECT_SOURCE_DIR})
  if(ARGC GREATER 0)
    set(directory ${ARGV0})
  endif()
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(uses ${target} KW_USES_CLONE_SETS)
    if(uses)
      continue()
    endif()
    kw_absolute_sources(sources ${target})
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.cpp$" AND EXISTS ${source})
        file(STRINGS ${source} marked REGEX "^KW_[A-Z0-9_]*CLONES ")
        if(marked)
          message(FATAL_ERROR "${source} uses a processor clone set, but its target "
                              "${target} lacks kw_use_clone_sets(${target})")
        endif()
      endif()
    endforeach()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    kw_check_clone_sets(${subdirectory})
  endforeach()
endfunction()
