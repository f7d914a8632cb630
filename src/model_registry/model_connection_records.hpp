// The listed form of a verified cloud model connection, and the count of what still depends on a
// provider or model. Both are written with their keys in the fixed order declared here.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/record.hpp"

namespace vask::model_registry {

struct CloudModelConnectionRecord {
  std::string provider_id;
  std::string verified_model_id;
  std::string account_digest;
  std::uint64_t assignment_count = 0;  // agents + chats, + 1 when the profile's default
  bool is_default = false;
  std::int64_t created_at_ms = 0;
  std::int64_t verified_at_ms = 0;

  friend bool operator==(const CloudModelConnectionRecord&,
                         const CloudModelConnectionRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CloudModelConnectionRecord;
    return open_record("CloudModelConnectionRecord",
                       required(&T::provider_id, "providerId"),
                       required(&T::verified_model_id, "verifiedModelId"),
                       required(&T::account_digest, "accountDigest"),
                       required(&T::assignment_count, "assignmentCount"),
                       required(&T::is_default, "isDefault"),
                       required(&T::created_at_ms, "createdAtMs"),
                       required(&T::verified_at_ms, "verifiedAtMs"));
  }
};

// How many agents and chat sessions use a provider or model, and whether the profile names it as
// its default.
struct ModelDependencySummary {
  std::uint64_t agent_count = 0;
  std::uint64_t chat_count = 0;
  bool profile_default = false;

  friend bool operator==(const ModelDependencySummary&, const ModelDependencySummary&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ModelDependencySummary;
    return open_record("ModelDependencySummary",
                       required(&T::agent_count, "agentCount"),
                       required(&T::chat_count, "chatCount"),
                       required(&T::profile_default, "profileDefault"));
  }
};

}  // namespace vask::model_registry
