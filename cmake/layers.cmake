# The layer check: every quoted include of a file in an area (or an area's tests) must name a header
# of the area itself or of an area it depends on, directly or through others; headers in an
# internal/ folder only serve their own area and its tests. The map of areas is written at
# configure time; the check runs as part of every build whenever a source or header changes.

# Adds the areas that `target` reaches through its recorded dependencies to the variable `out`.
function(vask_reachable_areas target out)
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_property(depends GLOBAL PROPERTY VASK_DEPENDS_${current})
    foreach(dependency ${depends})
      get_property(recorded GLOBAL PROPERTY VASK_FOLDER_${dependency} SET)
      if(recorded)
        list(APPEND pending ${dependency})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(vask_add_layer_check)
  get_property(targets GLOBAL PROPERTY VASK_CHECKED_TARGETS)
  set(map "")
  foreach(target ${targets})
    get_property(folder GLOBAL PROPERTY VASK_FOLDER_${target})
    get_property(subfolders GLOBAL PROPERTY VASK_SUBFOLDERS_${target})
    vask_reachable_areas(${target} reachable)
    string(APPEND map "list(APPEND VASK_TARGETS ${target})\n")
    string(APPEND map "set(VASK_FOLDER_${target} \"${folder}\")\n")
    string(APPEND map "set(VASK_SUBFOLDERS_${target} \"${subfolders}\")\n")
    string(APPEND map "set(VASK_REACHABLE_${target} \"${reachable}\")\n")
  endforeach()
  set(map_file "${CMAKE_BINARY_DIR}/layer_map.cmake")
  file(WRITE "${map_file}.new" "${map}")
  file(COPY_FILE "${map_file}.new" "${map_file}" ONLY_IF_DIFFERENT)

  file(GLOB_RECURSE checked CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/src/*.cpp" "${PROJECT_SOURCE_DIR}/src/*.hpp"
    "${PROJECT_SOURCE_DIR}/tests/*.cpp" "${PROJECT_SOURCE_DIR}/tests/*.hpp")
  set(stamp "${CMAKE_BINARY_DIR}/layer_check.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -DMAP=${map_file} -DROOT=${PROJECT_SOURCE_DIR} -DSTAMP=${stamp}
      -P "${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake"
    DEPENDS ${checked} "${map_file}" "${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake"
    COMMENT "Checking that every include stays within its area's layers"
    VERBATIM)
  add_custom_target(layer_check ALL DEPENDS "${stamp}")
endfunction()
