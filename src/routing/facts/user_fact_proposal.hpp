// A fact somebody proposes from the user's prompt, before it is checked against the prompt. It
// lives only in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vask::routing::facts {

struct TrustedUserFactProposal {
  std::string subject_id;
  std::string field_id;
  // The value kind to build: "string", "decimal", "date", "identifier", "currency",
  // "clause_finding", "ranked_candidate" or "source_reference".
  std::string value_type;
  std::string value_text;   // the number, date, identifier, label, amount or finding
  std::string source_text;  // the exact text of the prompt the value comes from
  std::optional<std::string> reference_text;  // clause id, or source-reference locator
  std::optional<std::string> currency_code;
  std::optional<std::uint16_t> rank;
};

}  // namespace vask::routing::facts
