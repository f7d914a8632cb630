// The one error of every trusted-fact operation: seven cases, each with a fixed message, the
// serialization case carrying the JSON writer's own text.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace vask::routing::facts {

enum class TrustedFactErrorKind : std::uint8_t {
  InvalidIdentity,
  InvalidDigest,
  InvalidProvenance,
  InvalidValue,
  NotCanonical,
  BoundsExceeded,
  Serialization,
};

struct TrustedFactError {
  TrustedFactErrorKind kind = TrustedFactErrorKind::InvalidValue;
  std::string writer_message;  // only for Serialization

  // The fixed message of the case, e.g. "trusted fact identity is invalid"; for Serialization
  // "trusted fact serialization failed: " followed by the writer's message.
  std::string message() const;

  friend bool operator==(const TrustedFactError&, const TrustedFactError&) = default;
};

template <class T>
using FactResult = std::expected<T, TrustedFactError>;
using FactStatus = std::expected<void, TrustedFactError>;

// The failure of `kind`. Requires: `kind` is not Serialization.
std::unexpected<TrustedFactError> fact_error(TrustedFactErrorKind kind);

// A Serialization failure carrying the writer's message.
std::unexpected<TrustedFactError> serialization_error(std::string writer_message);

}  // namespace vask::routing::facts
