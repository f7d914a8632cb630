# The layer check: every include of a file in an area, an area's tests or any other program or
# library built from the checkout (the program, test helpers, benchmarks, fuzz replays) must name a
# header of the unit itself or of an area it names as a direct dependency; headers in an internal/
# folder only serve their own area and its tests; an area depends only on areas declared before it.
# The map of units is written at configure time; the check (check_layers.cmake) runs as part of
# every build whenever a source or header changes.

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

# Sets `out` to the areas that `target` links directly, as recorded and as added since.
function(vask_direct_areas target out)
  get_target_property(type ${target} TYPE)
  set(linked "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(linked ${target} LINK_LIBRARIES)
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  get_property(recorded GLOBAL PROPERTY VASK_DEPENDS_${target})
  set(result "")
  foreach(dependency ${recorded} ${linked} ${interface})
    get_property(folder GLOBAL PROPERTY VASK_FOLDER_${dependency})
    if(folder MATCHES "^src/" AND NOT dependency IN_LIST result)
      list(APPEND result ${dependency})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The map's line for a target built by add_executable or add_library outside vask_area: its
# sources in the checkout, as a test unit when it is defined under tests/ and a benchmark under
# bench/.
function(vask_program_unit target out)
  set(${out} "" PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(files "")
  foreach(source ${sources})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source}" NORMALIZE in_checkout)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${source}" NORMALIZE generated)
    if(in_checkout AND NOT generated)
      file(RELATIVE_PATH file "${PROJECT_SOURCE_DIR}" "${source}")
      list(APPEND files "${file}")
    endif()
  endforeach()
  if(NOT files)
    return()
  endif()
  set(kind PROGRAM)
  if(source_dir STREQUAL "${PROJECT_SOURCE_DIR}/tests")
    set(kind TESTS)
  elseif(source_dir STREQUAL "${PROJECT_SOURCE_DIR}/bench")
    set(kind BENCH)
  endif()
  vask_direct_areas(${target} depends)
  set(${out} "layer_unit(${target} ${kind} SOURCES ${files} DEPENDS ${depends})\n" PARENT_SCOPE)
endfunction()

function(vask_add_layer_check)
  get_property(targets GLOBAL PROPERTY VASK_CHECKED_TARGETS)
  set(map "")
  foreach(target ${targets})
    get_property(folder GLOBAL PROPERTY VASK_FOLDER_${target})
    get_property(subfolders GLOBAL PROPERTY VASK_SUBFOLDERS_${target})
    vask_direct_areas(${target} depends)
    set(kind TESTS)
    if(folder MATCHES "^src/")
      set(kind AREA)
    endif()
    string(APPEND map "layer_unit(${target} ${kind} FOLDER ${folder} SUBFOLDERS ${subfolders}"
      " DEPENDS ${depends})\n")
  endforeach()
  get_property(directories DIRECTORY "${PROJECT_SOURCE_DIR}" PROPERTY SUBDIRECTORIES)
  foreach(directory "${PROJECT_SOURCE_DIR}" ${directories})
    get_property(built DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${built})
      if(NOT target IN_LIST targets)
        vask_program_unit(${target} line)
        string(APPEND map "${line}")
      endif()
    endforeach()
  endforeach()
  set(map_file "${CMAKE_BINARY_DIR}/layer_map.cmake")
  file(WRITE "${map_file}.new" "${map}")
  file(COPY_FILE "${map_file}.new" "${map_file}" ONLY_IF_DIFFERENT)

  file(GLOB_RECURSE checked CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/src/*.cpp" "${PROJECT_SOURCE_DIR}/src/*.hpp"
    "${PROJECT_SOURCE_DIR}/tests/*.cpp" "${PROJECT_SOURCE_DIR}/tests/*.hpp"
    "${PROJECT_SOURCE_DIR}/bench/*.cpp" "${PROJECT_SOURCE_DIR}/fuzz/*.cpp"
    "${PROJECT_SOURCE_DIR}/fuzz/*.hpp")
  set(stamp "${CMAKE_BINARY_DIR}/layer_check.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -DMAP=${map_file} -DROOT=${PROJECT_SOURCE_DIR} -DSTAMP=${stamp}
      -P "${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake"
    DEPENDS ${checked} "${map_file}" "${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake"
    COMMENT "Checking that every include stays within its area's layers"
    VERBATIM)
  add_custom_target(layer_check ALL DEPENDS "${stamp}")
endfunction()
