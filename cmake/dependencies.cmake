# Finds the Debian packages and the two dependencies built from pinned sources by
# scripts/install-deps.sh into the dependency cache (VASK_DEPS_CACHE).

find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(ZLIB REQUIRED)
find_package(pugixml REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(OpenMP REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(ARGON2 REQUIRED IMPORTED_TARGET libargon2)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
find_package(date REQUIRED)
if(VASK_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VASK_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

if(NOT VASK_DEPS_CACHE)
  if(DEFINED ENV{VASK_DEPS_CACHE})
    set(VASK_DEPS_CACHE "$ENV{VASK_DEPS_CACHE}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(VASK_DEPS_CACHE "$ENV{XDG_CACHE_HOME}/vask-deps")
  else()
    set(VASK_DEPS_CACHE "$ENV{HOME}/.cache/vask-deps")
  endif()
endif()
set(VASK_DEPS_CACHE "${VASK_DEPS_CACHE}" CACHE PATH "Folder that scripts/install-deps.sh fills")

# SQLCipher 4: the amalgamation, compiled as C with the codec and the extensions we rely on.
set(VASK_SQLCIPHER_DIR "${VASK_DEPS_CACHE}/sqlcipher-6.0.0")
if(NOT EXISTS "${VASK_SQLCIPHER_DIR}/sqlite3.c")
  message(FATAL_ERROR "SQLCipher sources not found in ${VASK_SQLCIPHER_DIR}: run scripts/install-deps.sh")
endif()
add_library(vask_sqlcipher STATIC "${VASK_SQLCIPHER_DIR}/sqlite3.c")
target_include_directories(vask_sqlcipher SYSTEM PUBLIC "${VASK_SQLCIPHER_DIR}")
target_compile_definitions(vask_sqlcipher
  PUBLIC SQLITE_HAS_CODEC SQLITE_TEMP_STORE=2
  PRIVATE _GNU_SOURCE SQLCIPHER_CRYPTO_OPENSSL SQLITE_ENABLE_FTS5 SQLITE_ENABLE_JSON1
          SQLITE_ENABLE_RTREE SQLITE_EXTRA_INIT=sqlcipher_extra_init
          SQLITE_EXTRA_SHUTDOWN=sqlcipher_extra_shutdown)
target_compile_options(vask_sqlcipher PRIVATE -include stdint.h -w)
target_link_libraries(vask_sqlcipher PUBLIC OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS} m)

# llama.cpp, ggml, mtmd and common: static libraries staged in the cache; the source tree beside
# them holds the vocabulary files the test fixtures copy from.
set(VASK_LLAMA_DIR "${VASK_DEPS_CACHE}/llama-node-llama-cpp-3.22.3")
if(NOT EXISTS "${VASK_LLAMA_DIR}/.complete")
  message(FATAL_ERROR "llama.cpp build not found in ${VASK_LLAMA_DIR}: run scripts/install-deps.sh")
endif()
set(VASK_LLAMA_SOURCE_DIR "${VASK_LLAMA_DIR}/src")
add_library(vask_llama INTERFACE)
target_include_directories(vask_llama SYSTEM INTERFACE "${VASK_LLAMA_DIR}/include")
foreach(lib mtmd llama-common llama-common-base llama ggml ggml-cpu ggml-base vendor-hash)
  if(EXISTS "${VASK_LLAMA_DIR}/lib/lib${lib}.a")
    target_link_libraries(vask_llama INTERFACE "${VASK_LLAMA_DIR}/lib/lib${lib}.a")
  endif()
endforeach()
target_link_libraries(vask_llama INTERFACE OpenMP::OpenMP_CXX Threads::Threads ${CMAKE_DL_LIBS} m)

# The web page's Markdown renderer and sanitiser: checked npm scripts, embedded with the page.
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
set(VASK_MARKDOWN_IT_SCRIPT "${VASK_DEPS_CACHE}/markdown-it-14.3.3/markdown-it.min.js")
set(VASK_DOMPURIFY_SCRIPT "${VASK_DEPS_CACHE}/dompurify-3.5.1/purify.min.js")
foreach(script "${VASK_MARKDOWN_IT_SCRIPT}" "${VASK_DOMPURIFY_SCRIPT}")
  if(NOT EXISTS "${script}")
    message(FATAL_ERROR "${script} not found: run scripts/install-deps.sh")
  endif()
endforeach()
