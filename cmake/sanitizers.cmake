# Sanitized builds. VASK_SANITIZE ("address,undefined" or "thread"; empty by default) compiles and
# links every target of the build with those sanitizers. The prebuilt libraries (llama.cpp, ggml and
# the Debian packages, libstdc++ and libgomp among them) stay uninstrumented: AddressSanitizer misses
# faults inside them, and ThreadSanitizer sees no accesses they make, only the locks and threads
# they take through the C library. Such a build labels its sanitized tests "sanitized" (run them
# with `ctest -L sanitized`); the target sanitized_tests builds just the programs they run.

set(VASK_SANITIZE "" CACHE STRING
  "Sanitizers for every target of this build: empty, \"address,undefined\" or \"thread\"")

if(VASK_SANITIZE)
  string(REPLACE "," ";" vask_sanitizers "${VASK_SANITIZE}")
  foreach(sanitizer ${vask_sanitizers})
    if(NOT sanitizer MATCHES "^(address|undefined|thread)$")
      message(FATAL_ERROR "VASK_SANITIZE: unknown sanitizer \"${sanitizer}\"")
    endif()
  endforeach()
  if("thread" IN_LIST vask_sanitizers AND NOT vask_sanitizers STREQUAL "thread")
    message(FATAL_ERROR "VASK_SANITIZE: ThreadSanitizer cannot be combined with another sanitizer")
  endif()
  # Every finding ends the program with an error, UndefinedBehaviorSanitizer's too.
  add_compile_options(-fsanitize=${VASK_SANITIZE} -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VASK_SANITIZE})
  add_custom_target(sanitized_tests)
endif()

# vask_sanitized_test(NAME <test> TARGET <program> [ARGS <arguments>...] SANITIZERS <names>...):
# when this build is sanitized with one of SANITIZERS, registers the test that runs the program
# through run_sanitized.sh, labelled "sanitized" and halting at the first finding; sanitized_tests
# then builds the program.
function(vask_sanitized_test)
  cmake_parse_arguments(ARG "" "NAME;TARGET" "ARGS;SANITIZERS" ${ARGN})
  set(wanted FALSE)
  foreach(sanitizer ${ARG_SANITIZERS})
    if(sanitizer IN_LIST vask_sanitizers)
      set(wanted TRUE)
    endif()
  endforeach()
  if(NOT wanted)
    return()
  endif()
  add_test(NAME ${ARG_NAME}
    COMMAND sh "${PROJECT_SOURCE_DIR}/cmake/run_sanitized.sh" $<TARGET_FILE:${ARG_TARGET}>
      ${ARG_ARGS})
  set_tests_properties(${ARG_NAME} PROPERTIES LABELS sanitized TIMEOUT 900 ENVIRONMENT
    "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1;TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
  add_dependencies(sanitized_tests ${ARG_TARGET})
endfunction()
