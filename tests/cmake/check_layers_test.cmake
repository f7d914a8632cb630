# Run as a script: cmake -DCHECKER=<check_layers.cmake> -DWORK=<scratch folder> -P this.
# Writes a small tree of areas, checks that the layer check accepts it, then adds one crossing
# include (or one misordered declaration) at a time and checks that the check refuses it and
# names the line.
cmake_minimum_required(VERSION 3.25)

# foundation <- low <- mid <- top; mid/store is an area of its own beside mid, on low.
set(clean_map [=[
layer_unit(vask_foundation AREA FOLDER src/foundation)
layer_unit(vask_low AREA FOLDER src/low DEPENDS vask_foundation)
layer_unit(vask_mid AREA FOLDER src/mid DEPENDS vask_low)
layer_unit(vask_mid_store AREA FOLDER src/mid/store DEPENDS vask_low)
layer_unit(vask_top AREA FOLDER src/top DEPENDS vask_mid)
layer_unit(low_tests TESTS FOLDER tests/low DEPENDS vask_low)
layer_unit(top_tests TESTS FOLDER tests/top DEPENDS vask_top)
layer_unit(program PROGRAM SOURCES src/main.cpp DEPENDS vask_top)
layer_unit(low_bench BENCH SOURCES bench/low_bench.cpp DEPENDS vask_low)
]=])
set(clean_files
  src/foundation/base.hpp [=[#include <vector>]=]
  src/low/low.hpp [=[#include "foundation/base.hpp"]=]
  src/low/internal/detail.hpp [=[#include "low/low.hpp"]=]
  src/low/low.cpp [=[#include "low/internal/detail.hpp"]=]
  src/mid/mid.hpp [=[#include "low/low.hpp"]=]
  src/mid/store/store.hpp [=[#include "low/low.hpp"]=]
  src/top/top.hpp [=[#include "mid/mid.hpp"]=]
  src/loose/loose.hpp [=[#include <vector>]=]
  src/main.cpp [=[#include "top/top.hpp"]=]
  tests/support/helper.hpp [=[#include "foundation/base.hpp"]=]
  tests/low/low_fixture.hpp [=[#include "low/low.hpp"]=]
  tests/low/low_test.cpp [=[#include "low/internal/detail.hpp"
#include "low/low_fixture.hpp"
#include "support/helper.hpp"]=]
  tests/top/top_test.cpp [=[#include "low/low.hpp"
#include "low/low_fixture.hpp"]=]
  bench/low_bench.cpp [=[#include "low/internal/detail.hpp"]=])

set(failures "")
set(index 0)

# Runs the check on the clean tree with `file` written as `text` (none when `file` is empty) and
# `map` as the map; the check must pass when `expected` is empty and otherwise fail with a message
# matching it.
function(run_case name file text map expected)
  math(EXPR index "${index} + 1")
  set(index ${index} PARENT_SCOPE)
  set(root "${WORK}/case${index}")
  file(REMOVE_RECURSE "${root}")
  set(files ${clean_files})
  while(files)
    list(POP_FRONT files path content)
    file(WRITE "${root}/${path}" "${content}\n")
  endwhile()
  if(file)
    file(WRITE "${root}/${file}" "${text}\n")
  endif()
  file(WRITE "${root}/layer_map.cmake" "${map}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DMAP=${root}/layer_map.cmake" "-DROOT=${root}"
      "-DSTAMP=${root}/stamp" -P "${CHECKER}"
    RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(expected STREQUAL "")
    if(NOT result EQUAL 0 OR NOT EXISTS "${root}/stamp")
      list(APPEND failures "${name}: refused: ${output}")
    endif()
  elseif(result EQUAL 0)
    list(APPEND failures "${name}: accepted")
  elseif(NOT output MATCHES "${expected}")
    list(APPEND failures "${name}: message does not match '${expected}': ${output}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

run_case("clean tree" "" "" "${clean_map}" "")
# Each case: its name, the file added or replaced, its text, and what the refusal must say.
set(cases
  "quoted include found beside the including file"
  src/mid/mid.cpp [=[#include "store/store.hpp"]=]
  [=[src/mid/mid.cpp: #include "store/store.hpp" \(src/mid/store/store.hpp\) belongs to vask_mid_store, which vask_mid does not name]=]

  "quoted include climbing out of its folder"
  src/low/up.cpp [=[#include "../mid/mid.hpp"]=]
  [=[src/low/up.cpp: #include "../mid/mid.hpp" \(src/mid/mid.hpp\) belongs to vask_mid, which vask_low]=]

  "angle include of an area"
  src/low/angle.cpp [=[#include <mid/mid.hpp>]=]
  [=[src/low/angle.cpp: #include <mid/mid.hpp> belongs to vask_mid, which vask_low does not name]=]

  "area reached only through another"
  src/top/top.cpp [=[#include "low/low.hpp"]=]
  [=[src/top/top.cpp: #include "low/low.hpp" belongs to vask_low, which vask_top does not name]=]

  "internal header of another area"
  src/mid/mid.cpp [=[#include "low/internal/detail.hpp"]=]
  [=[src/mid/mid.cpp: #include "low/internal/detail.hpp" is internal to vask_low]=]

  "internal header from the tests of another area"
  tests/top/inside.cpp [=[#include "low/internal/detail.hpp"]=]
  [=[tests/top/inside.cpp: #include "low/internal/detail.hpp" is internal to vask_low]=]

  "header in no area"
  src/top/loose_user.cpp [=[#include "loose/loose.hpp"]=]
  [=[src/top/loose_user.cpp: #include "loose/loose.hpp" is in no area]=]

  "program including past what it links"
  src/main.cpp [=[#include "mid/mid.hpp"]=]
  [=[src/main.cpp: #include "mid/mid.hpp" belongs to vask_mid, which program does not name]=]

  "test support header including past what its test reaches"
  tests/support/helper.hpp [=[#include "top/top.hpp"]=]
  [=[tests/support/helper.hpp: #include "top/top.hpp" belongs to vask_top, which low_tests does not name]=]

  "fixture of tests the unit does not reach"
  src/main.cpp [=[#include "low/low_fixture.hpp"]=]
  [=[src/main.cpp: #include "low/low_fixture.hpp" \(tests/low/low_fixture.hpp\) is a fixture of tests that program does not name]=]

  "benchmark including internals of an area it does not link"
  bench/low_bench.cpp [=[#include "mid/mid.hpp"]=]
  [=[bench/low_bench.cpp: #include "mid/mid.hpp" belongs to vask_mid, which low_bench does not name]=])
while(cases)
  list(POP_FRONT cases name file text expected)
  run_case("${name}" "${file}" "${text}" "${clean_map}" "${expected}")
endwhile()

string(REPLACE "layer_unit(vask_mid AREA FOLDER src/mid DEPENDS vask_low)\n" "" reordered
  "${clean_map}")
string(REPLACE "layer_unit(vask_low AREA" "layer_unit(vask_mid AREA FOLDER src/mid DEPENDS vask_low)\nlayer_unit(vask_low AREA"
  reordered "${reordered}")
run_case("dependency declared after its user" "" "" "${reordered}"
  "vask_mid depends on vask_low, which is declared after it")

if(failures)
  list(JOIN failures "\n  " shown)
  message(FATAL_ERROR "The layer check misjudged:\n  ${shown}")
endif()
