#include "routing/facts/trusted_fact_error.hpp"

#include <utility>

namespace vask::routing::facts {

std::string TrustedFactError::message() const {
  switch (kind) {
    case TrustedFactErrorKind::InvalidIdentity:
      return "trusted fact identity is invalid";
    case TrustedFactErrorKind::InvalidDigest:
      return "trusted fact digest is invalid";
    case TrustedFactErrorKind::InvalidProvenance:
      return "trusted fact provenance is invalid";
    case TrustedFactErrorKind::InvalidValue:
      return "trusted fact value is invalid";
    case TrustedFactErrorKind::NotCanonical:
      return "trusted facts are not canonical";
    case TrustedFactErrorKind::BoundsExceeded:
      return "trusted fact bounds were exceeded";
    case TrustedFactErrorKind::Serialization:
      return "trusted fact serialization failed: " + writer_message;
  }
  return "trusted fact value is invalid";
}

std::unexpected<TrustedFactError> fact_error(TrustedFactErrorKind kind) {
  return std::unexpected(TrustedFactError{kind, {}});
}

std::unexpected<TrustedFactError> serialization_error(std::string writer_message) {
  return std::unexpected(
      TrustedFactError{TrustedFactErrorKind::Serialization, std::move(writer_message)});
}

}  // namespace vask::routing::facts
