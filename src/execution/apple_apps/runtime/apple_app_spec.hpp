// The fixed catalogue of the 21 Apple-app capabilities: for each identifier, the closed JSON
// Schema of its arguments, its one-sentence description, the platform permission it needs and
// the identifiers of its executor and verifier. Registration builds descriptors from it and hands
// a copy to each executor and verifier.
//
// Thread safety: nothing here keeps state; every call returns a new value.
#pragma once

#include <optional>
#include <string_view>

#include "execution/direct/native_executor.hpp"
#include "foundation/json.hpp"

namespace vask::execution::apple_apps::runtime {

struct AppleAppSpec {
  foundation::Json arguments_schema;  // "type", "additionalProperties", "required", "properties"
  std::string_view capability_id;     // "apple.mail.read"
  std::string_view router_description;
  std::string_view required_permission;  // "macos.automation.mail"
  std::string_view executor_id;          // capability id + ".native.macos.v1"
  std::string_view verifier_id;          // capability id + ".postcondition.v1"

  friend bool operator==(const AppleAppSpec&, const AppleAppSpec&) = default;
};

// The record of the capability whose identifier equals `capability_id` byte for byte, or nothing.
std::optional<AppleAppSpec> spec(std::string_view capability_id);

// The sendable address list: at most 100 strings of 3 to 254 characters in the "email" format.
foundation::Json email_array();

// The draft recipient list: at most 100 strings of 1 to 254 characters (addresses or names).
foundation::Json mail_draft_recipient_array();

// "apple_arguments_invalid" (flag false): stored arguments that do not read back as an
// Apple-app request, or that name another capability's operation; nothing was run.
direct::NativeExecutionFailure failure();

}  // namespace vask::execution::apple_apps::runtime
