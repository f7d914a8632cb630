# The heavy headers that nearly every file includes, compiled once per kind of target instead of
# once per file. A precompiled header serves only files compiled with the flags it was built
# with, and targets that link OpenMP compile with -fopenmp (which defines _OPENMP, read by the
# standard headers); so there is one for each kind (LIBRARY, TEST) with and without OpenMP. The
# first target of each kind and flavour builds it, the later ones reuse it. A target that does not
# reach the foundation compiles without one.

set(VASK_LIBRARY_PRECOMPILED_HEADERS
  <algorithm> <chrono> <cstdint> <expected> <filesystem> <functional> <map> <memory> <mutex>
  <optional> <string> <string_view> <utility> <vector>
  <fmt/format.h> <nlohmann/json.hpp> [["foundation/record.hpp"]])

set(VASK_TEST_PRECOMPILED_HEADERS ${VASK_LIBRARY_PRECOMPILED_HEADERS}
  <gmock/gmock.h> <gtest/gtest.h>)

# Sets `out` to whether `target` links OpenMP, itself or through the libraries it links.
function(vask_links_openmp target out)
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" current "${current}")
    if(current STREQUAL "OpenMP::OpenMP_CXX")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(current IN_LIST seen OR NOT TARGET "${current}")
      continue()
    endif()
    list(APPEND seen ${current})
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(links ${current} ${property})
      if(links)
        list(APPEND pending ${links})
      endif()
    endforeach()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# Gives `target` the precompiled headers of `kind` (LIBRARY or TEST) in its OpenMP flavour.
function(vask_precompile_headers target kind)
  vask_reachable_areas(${target} reachable)
  if(NOT vask_foundation IN_LIST reachable)
    return()
  endif()
  vask_links_openmp(${target} openmp)
  set(builder_property VASK_PRECOMPILED_HEADERS_${kind}_OPENMP_${openmp})
  get_property(builder GLOBAL PROPERTY ${builder_property})
  if(builder)
    target_precompile_headers(${target} REUSE_FROM ${builder})
  else()
    target_precompile_headers(${target} PRIVATE ${VASK_${kind}_PRECOMPILED_HEADERS})
    set_property(GLOBAL PROPERTY ${builder_property} ${target})
  endif()
endfunction()
