// The one error type of Apple-app request handling: every refusal of the effect-context
// constructors and of resolution is one of its variants, and each prints one English sentence
// beginning "Apple application". The error holds the parts; the sentence is built on printing.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "execution/arguments/resolved_execution_arguments.hpp"

namespace vask::execution::apple_apps::contracts {

struct AppleAppsError {
  // A refused field: "turn_id", "proposed_action_id", "idempotency_key", "qualification_root",
  // "text", "email", "to" or "due_local_iso".
  struct InvalidRequest {
    std::string field;
    friend bool operator==(const InvalidRequest&, const InvalidRequest&) = default;
  };
  struct InvalidLimit {
    friend bool operator==(const InvalidLimit&, const InvalidLimit&) = default;
  };
  struct QualificationRootRequired {
    friend bool operator==(const QualificationRootRequired&,
                           const QualificationRootRequired&) = default;
  };
  struct ResolvedArguments {
    arguments::ResolvedArgumentsError error;
    friend bool operator==(const ResolvedArguments&, const ResolvedArguments&) = default;
  };
  struct Serialization {
    std::string cause;  // the JSON writer's message
    friend bool operator==(const Serialization&, const Serialization&) = default;
  };
  struct CapabilityMismatch {
    friend bool operator==(const CapabilityMismatch&, const CapabilityMismatch&) = default;
  };
  struct Effect {
    std::string text;  // the effect descriptor error's sentence
    friend bool operator==(const Effect&, const Effect&) = default;
  };

  std::variant<InvalidRequest, InvalidLimit, QualificationRootRequired, ResolvedArguments,
               Serialization, CapabilityMismatch, Effect>
      variant;

  static AppleAppsError invalid_request(std::string_view field) {
    return {InvalidRequest{std::string(field)}};
  }
  static AppleAppsError invalid_limit() { return {InvalidLimit{}}; }
  static AppleAppsError capability_mismatch() { return {CapabilityMismatch{}}; }

  // The variant's sentence, e.g. "Apple application request has invalid text".
  std::string message() const;

  friend bool operator==(const AppleAppsError&, const AppleAppsError&) = default;
};

}  // namespace vask::execution::apple_apps::contracts
