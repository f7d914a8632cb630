#include "execution/apple_apps/resolver/apple_app_request.hpp"

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "foundation/record_errors.hpp"
#include "foundation/record_scalars.hpp"

namespace vask::execution::apple_apps::resolver {
namespace {

using foundation::Json;
using foundation::Status;
using Variant = decltype(AppleAppRequest::variant);

constexpr std::string_view kCapabilityKey = "capability";
constexpr std::string_view kArgumentsKey = "arguments";
constexpr std::array<std::string_view, 2> kEnvelopeKeys{kCapabilityKey, kArgumentsKey};

template <class>
struct VariantTags;
template <class... A>
struct VariantTags<std::variant<A...>> {
  static constexpr std::array<std::string_view, sizeof...(A)> list{A::tag...};
};
constexpr auto& kTags = VariantTags<Variant>::list;

template <class A>
constexpr bool takes_no_arguments =
    std::is_same_v<A, request::MusicRead> || std::is_same_v<A, request::MusicPause>;

// Reads `arguments` (null when the envelope left them out) as the variant at `index`.
template <std::size_t I = 0>
Status read_variant(std::size_t index, const Json& arguments, Variant& out) {
  if constexpr (I < std::variant_size_v<Variant>) {
    if (index != I) return read_variant<I + 1>(index, arguments, out);
    using Alternative = std::variant_alternative_t<I, Variant>;
    if constexpr (takes_no_arguments<Alternative>) {
      if (!arguments.is_null()) return foundation::record_errors::invalid_type(arguments, "null");
      out.template emplace<I>();
    } else {
      // The record reader also takes a positional array; a payload must be an object.
      if (!arguments.is_object()) {
        return foundation::record_errors::not_a_record(arguments, Alternative::tag);
      }
      auto read = foundation::read_json_value<Alternative>(arguments);
      if (!read) return std::unexpected(std::move(read.error()));
      out.template emplace<I>(std::move(*read));
    }
    return {};
  } else {
    return {};
  }
}

}  // namespace

foundation::Result<AppleAppRequest> AppleAppRequest::from_json_value(const Json& envelope) {
  if (!envelope.is_object()) {
    return foundation::record_errors::not_a_record(envelope, "AppleAppRequest");
  }
  for (auto member = envelope.begin(); member != envelope.end(); ++member) {
    if (member.key() != kCapabilityKey && member.key() != kArgumentsKey) {
      return foundation::record_errors::unknown_field(member.key(), kEnvelopeKeys);
    }
  }
  const auto capability = envelope.find(std::string(kCapabilityKey));
  if (capability == envelope.end()) return foundation::record_errors::missing_field(kCapabilityKey);
  auto tag = foundation::record_scalars::read_string(*capability);
  if (!tag) return std::unexpected(std::move(tag.error()));
  std::size_t index = 0;
  while (index < kTags.size() && kTags[index] != *tag) ++index;
  if (index == kTags.size()) return foundation::record_errors::unknown_variant(*tag, kTags);

  const auto arguments = envelope.find(std::string(kArgumentsKey));
  const Json absent;
  AppleAppRequest request;
  auto read = read_variant(index, arguments == envelope.end() ? absent : *arguments,
                           request.variant);
  if (!read) return std::unexpected(std::move(read.error()));
  return request;
}

}  // namespace vask::execution::apple_apps::resolver
