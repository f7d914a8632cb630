# One static library per area under src/, and one test program per area under tests/.

set(VASK_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wconversion -Wno-sign-conversion)

# vask_area(NAME <area> [FOLDERS <subfolders>...] [DEPENDS <targets>...]): builds src/<area>/*.cpp
# and src/<area>/<subfolder>/*.cpp into vask_<area> ("data/store" becomes vask_data_store). Other
# folders below src/<area> are areas of their own. Every area includes from src/, so headers are
# reached as "area/header.hpp". Headers under an internal/ folder are for the area's own files and
# tests only. The area and what it depends on are recorded for the layer check (layers.cmake).
function(vask_area)
  cmake_parse_arguments(ARG "" "NAME" "FOLDERS;DEPENDS" ${ARGN})
  set(globs "${PROJECT_SOURCE_DIR}/src/${ARG_NAME}/*.cpp")
  foreach(folder ${ARG_FOLDERS})
    list(APPEND globs "${PROJECT_SOURCE_DIR}/src/${ARG_NAME}/${folder}/*.cpp")
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  set(target vask_${ARG_NAME})
  string(REPLACE "/" "_" target "${target}")
  vask_record_area(${target} "src/${ARG_NAME}" "${ARG_FOLDERS}" "${ARG_DEPENDS}")
  if(NOT sources)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(${target} PRIVATE ${VASK_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
endfunction()

# vask_area_tests(NAME <area> [FOLDERS <subfolders>...] [DEPENDS <targets>...]): builds
# tests/<area>/*_test.cpp (and those of the named subfolders) into one GoogleTest program and
# registers its tests with ctest.
function(vask_area_tests)
  cmake_parse_arguments(ARG "" "NAME" "FOLDERS;DEPENDS" ${ARGN})
  set(globs "${PROJECT_SOURCE_DIR}/tests/${ARG_NAME}/*_test.cpp")
  foreach(folder ${ARG_FOLDERS})
    list(APPEND globs "${PROJECT_SOURCE_DIR}/tests/${ARG_NAME}/${folder}/*_test.cpp")
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  if(NOT sources)
    return()
  endif()
  set(target ${ARG_NAME}_tests)
  string(REPLACE "/" "_" target "${target}")
  vask_record_area(${target} "tests/${ARG_NAME}" "${ARG_FOLDERS}" "${ARG_DEPENDS}")
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_compile_options(${target} PRIVATE ${VASK_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} vask_test_support GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    VASK_LLAMA_SOURCE_DIR="${VASK_LLAMA_SOURCE_DIR}")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# Records a target's folder, its subfolders and its direct dependencies for the layer check.
function(vask_record_area target folder subfolders depends)
  set_property(GLOBAL APPEND PROPERTY VASK_CHECKED_TARGETS ${target})
  set_property(GLOBAL PROPERTY VASK_FOLDER_${target} ${folder})
  set_property(GLOBAL PROPERTY VASK_SUBFOLDERS_${target} "${subfolders}")
  set_property(GLOBAL PROPERTY VASK_DEPENDS_${target} "${depends}")
endfunction()
