# One static library per area under src/, and one test program per area under tests/.

set(VASK_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wconversion -Wno-sign-conversion)

# vask_area(NAME <area> [DEPENDS <targets>...]): builds src/<area>/*.cpp (not its subfolders, which
# are areas of their own) into vask_<area>; "data/store" becomes vask_data_store.
# Every area includes from src/, so headers are reached as "area/header.hpp".
function(vask_area)
  cmake_parse_arguments(ARG "" "NAME" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${ARG_NAME}/*.cpp")
  set(target vask_${ARG_NAME})
  string(REPLACE "/" "_" target "${target}")
  if(NOT sources)
    message(STATUS "area ${ARG_NAME}: no sources yet")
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

# vask_area_tests(NAME <area> [DEPENDS <targets>...]): builds tests/<area>/*_test.cpp into one
# GoogleTest program and registers its tests with ctest.
function(vask_area_tests)
  cmake_parse_arguments(ARG "" "NAME" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${ARG_NAME}/*_test.cpp")
  if(NOT sources)
    return()
  endif()
  set(target ${ARG_NAME}_tests)
  string(REPLACE "/" "_" target "${target}")
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_compile_options(${target} PRIVATE ${VASK_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} vask_test_support GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    VASK_LLAMA_SOURCE_DIR="${VASK_LLAMA_SOURCE_DIR}")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
