// Relaxed JSON repair: a repair is strict JSON, and repairing it again finds nothing to repair.
#include "foundation/json_reader.hpp"
#include "fuzz_target.hpp"
#include "turns/tool_proposals/json_repair.hpp"

namespace vask::fuzz {

std::string fuzz_outcome(std::string_view data) {
  using namespace turns::tool_proposals;
  const auto repaired = repair_bounded_json(data);
  if (!repaired) return "unrepaired";
  require(foundation::read_json(*repaired).has_value(), "a repair reads as strict JSON");
  require(!repair_bounded_json(*repaired).has_value(), "a repair needs no second repair");
  return *repaired;
}

}  // namespace vask::fuzz
