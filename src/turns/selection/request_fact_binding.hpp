// Binding a phrase that the model copied from the user's request to the request
// text: both texts are mapped through up to four normalisation tiers and the
// phrase is accepted only when it occurs exactly once at some tier. An accepted
// phrase yields a receipt with the tier and the request's byte span; a refused
// one a structural reduction with a stable reason code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "execution/compilers/deliverable_requests/requested_office_structure.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"
#include "turns/delivery_contract.hpp"

namespace vask::turns::selection {

// In the order they are tried; each applies the mapping of the one before it,
// then its own.
enum class RequestFactNormalizationTierV1 {
  exact_byte_match,                    // none
  unicode_nfc,                         // NFC of each starter with its non-starters
  nfc_whitespace_collapsed,            // ASCII white-space runs become one space, ends
                                       // dropped
  nfc_whitespace_collapsed_case_fold,  // per-scalar full lowercase (not case
                                       // folding)
};

constexpr auto enum_texts(RequestFactNormalizationTierV1) {
  using enum RequestFactNormalizationTierV1;
  return std::to_array<foundation::EnumText<RequestFactNormalizationTierV1>>(
      {{exact_byte_match, "exact_byte_match"},
       {unicode_nfc, "unicode_nfc"},
       {nfc_whitespace_collapsed, "nfc_whitespace_collapsed"},
       {nfc_whitespace_collapsed_case_fold, "nfc_whitespace_collapsed_case_fold"}});
}

inline constexpr std::size_t kRequestFactMaxBytes = 4096;

inline constexpr char kRequestFactInvalid[] = "request_fact_invalid";
inline constexpr char kRequestFactAmbiguous[] = "request_fact_ambiguous";
inline constexpr char kRequestFactAbsent[] = "request_fact_absent";

// Proof that one copied phrase occurs exactly once in the request.
struct RequestFactBindingReceiptV1 {
  std::string schema_path;
  RequestFactNormalizationTierV1 normalization_tier =
      RequestFactNormalizationTierV1::exact_byte_match;
  std::uint32_t start_utf8 = 0;
  std::uint32_t end_utf8 = 0;  // greater than start_utf8

  friend bool operator==(const RequestFactBindingReceiptV1 &,
                         const RequestFactBindingReceiptV1 &) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RequestFactBindingReceiptV1;
    return closed_record("RequestFactBindingReceiptV1", required(&T::schema_path, "schemaPath"),
                         required(&T::normalization_tier, "normalizationTier"),
                         required(&T::start_utf8, "startUtf8"), required(&T::end_utf8, "endUtf8"));
  }
};

// One scalar of a mapped text and the bytes [start_byte, end_byte) of the input
// it stands for. Spans never decrease; consecutive scalars made from one
// segment or one mapping share a span.
struct MappedRequestScalar {
  std::size_t start_byte = 0;
  std::size_t end_byte = 0;
  char32_t scalar = 0;

  friend bool operator==(const MappedRequestScalar &, const MappedRequestScalar &) = default;
};

std::vector<MappedRequestScalar> mapped_request_scalars(std::string_view text,
                                                        RequestFactNormalizationTierV1 tier);

// The request text with its tier mappings, each made on first use and kept for
// later phrases.
class MappedRequestText {
 public:
  explicit MappedRequestText(std::string_view request) : request_(request) {}
  std::string_view text() const { return request_; }
  const std::vector<MappedRequestScalar> &at(RequestFactNormalizationTierV1 tier);

 private:
  std::string_view request_;
  std::array<std::optional<std::vector<MappedRequestScalar>>, 4> tiers_;
};

// The structural reduction of a refused phrase at `schema_path`.
DeliverableReductionV1 request_fact_reduction(std::string_view schema_path,
                                              std::string_view reason_code);

struct BoundRequestFact {
  execution::compilers::VerbatimRequestConstraintV1 constraint;  // the phrase as written
  RequestFactBindingReceiptV1 receipt;
};

// The value is not an object whose only member is the string `value`.
struct MalformedRequestFact {};

using RequestFactOutcome =
    std::variant<BoundRequestFact, DeliverableReductionV1, MalformedRequestFact>;

// Checks one copied phrase ({"value": "..."}) against the request: 1 to 4,096
// bytes without control characters (else request_fact_invalid), then the tiers
// in order until one finds it exactly once (else request_fact_ambiguous when a
// tier found it more than once, otherwise request_fact_absent). Never throws on
// bad input.
RequestFactOutcome parse_verbatim_request_constraint(const foundation::Json &value,
                                                     MappedRequestText &request,
                                                     std::string_view schema_path);
RequestFactOutcome parse_verbatim_request_constraint(const foundation::Json &value,
                                                     std::string_view request,
                                                     std::string_view schema_path);

}  // namespace vask::turns::selection
