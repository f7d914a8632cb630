# One static library per area under src/, and one test program per area under tests/.

set(VASK_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wconversion -Wno-sign-conversion)

# vask_area(NAME <area> [FOLDERS <subfolders>...] [DEPENDS <targets>...]): builds src/<area>/*.cpp
# and src/<area>/<subfolder>/*.cpp into vask_<area> ("data/store" becomes vask_data_store). Other
# folders below src/<area> are areas of their own. Every area includes from src/, so headers are
# reached as "area/header.hpp". Headers under an internal/ folder are for the area's own files and
# tests only. The area and what it depends on are recorded for the layer check (layers.cmake).
function(vask_area)
  cmake_parse_arguments(ARG "" "NAME" "FOLDERS;DEPENDS;LABELS" ${ARGN})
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
  vask_precompile_headers(${target} LIBRARY)
endfunction()

# Test files compiled on their own rather than batched with the other files of their program: each
# declares a name (a helper, or one that a fixture it includes declares) that another file of its
# program declares too, or uses a name that such a declaration would hide.
set(VASK_TESTS_BUILT_ALONE
  cloud_transport/streaming_completion_test.cpp
  commands/api_key_redaction_test.cpp
  data/project_records_test.cpp
  data/store/conversation/conversation_activity_test.cpp
  data/store/conversation/recoverable_deletion_expiry_test.cpp
  data/store/diagnostic_dump_test.cpp
  data/store/journal/mutation_journal_test.cpp
  data/store/journal/mutation_replay_test.cpp
  data/store/profile/profile_store_test.cpp
  data/store/profile/security_store_test.cpp
  data/store/sql/schema_test.cpp
  data/workflow_records_test.cpp
  desktop/managed_state_test.cpp
  foundation/channel_test.cpp
  foundation/child_process_test.cpp
  foundation/unicode_text_test.cpp
  inference/gguf_fixtures_test.cpp
  launch/isolated_workspace_test.cpp
  model_download/model_manifest_test.cpp
  platform/paths_test.cpp
  routing/capability_availability_test.cpp
  routing/classifier/request_tokens_test.cpp
  routing/facts/trusted_fact_set_test.cpp
  turns/turn_records_test.cpp)

# vask_area_tests(NAME <area> [FOLDERS <subfolders>...] [DEPENDS <targets>...] [LABELS <labels>...]):
# builds
# tests/<area>/*_test.cpp (and those of the named subfolders) into one GoogleTest program and
# registers its tests with ctest. The files are compiled in batches of up to 16 (a unity build),
# which share the work on the headers and templates they all use; an edit recompiles its batch.
function(vask_area_tests)
  cmake_parse_arguments(ARG "" "NAME" "FOLDERS;DEPENDS;LABELS" ${ARGN})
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
  foreach(source ${sources})
    file(RELATIVE_PATH name "${PROJECT_SOURCE_DIR}/tests" "${source}")
    if(name IN_LIST VASK_TESTS_BUILT_ALONE)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_compile_options(${target} PRIVATE ${VASK_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} vask_test_support GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    VASK_LLAMA_SOURCE_DIR="${VASK_LLAMA_SOURCE_DIR}")
  vask_precompile_headers(${target} TEST)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  # Tests run side by side: inference threads waiting for work sleep rather than spin, which would
  # starve the other tests' model calls.
  set(labels)
  if(ARG_LABELS)
    set(labels LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
    ENVIRONMENT OMP_WAIT_POLICY=passive ${labels})
endfunction()

# Records a target's folder, its subfolders and its direct dependencies for the layer check.
function(vask_record_area target folder subfolders depends)
  set_property(GLOBAL APPEND PROPERTY VASK_CHECKED_TARGETS ${target})
  set_property(GLOBAL PROPERTY VASK_FOLDER_${target} ${folder})
  set_property(GLOBAL PROPERTY VASK_SUBFOLDERS_${target} "${subfolders}")
  set_property(GLOBAL PROPERTY VASK_DEPENDS_${target} "${depends}")
endfunction()
