// What fact-source verification reads of a committed turn result: its native receipts and its
// public sources. Research outputs, public sources and search provider records are read as the
// real records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "execution/receipts/native_receipt.hpp"
#include "execution/web/planner/research_execution_output.hpp"
#include "execution/web/provider/provider_records.hpp"
#include "execution/web/retrieval/source_evidence.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::turns::evidence {

using execution::web::planner::ResearchCitation;
using execution::web::planner::ResearchEvidenceRecord;
using execution::web::planner::ResearchExecutionOutput;
using execution::web::planner::ResearchProposition;
using execution::web::provider::ProviderCoordinatorReceipt;
using execution::web::provider::ProviderResultRecord;
using execution::web::retrieval::PublicSourceEvidence;

// `value` read as T, or none when it does not read.
template <class T>
std::optional<T> read_view(const foundation::Json& value) {
  auto read = foundation::read_json_value<T>(value);
  if (!read) return std::nullopt;
  return std::move(*read);
}

// The elements of `list` that read as T, in order; empty when `list` is not an array.
template <class T>
std::vector<T> read_views(const foundation::Json& list) {
  std::vector<T> views;
  if (!list.is_array()) return views;
  for (const foundation::Json& value : list) {
    if (auto view = read_view<T>(value)) views.push_back(std::move(*view));
  }
  return views;
}

// What a committed turn result offers as sources of its facts.
struct TurnSources {
  std::string turn_id;
  std::string prompt;
  std::vector<execution::receipts::NativeReceipt> receipts;
  std::vector<PublicSourceEvidence> public_sources;
  std::optional<std::string> answer;
  std::optional<foundation::Json> content_model_receipt;  // its `receipt` member

  // Reads the sources of `result`, a ChatTurnResult in its JSON form; a record that does not
  // read is left out.
  explicit TurnSources(const foundation::Json& result);
};

}  // namespace vask::turns::evidence
