#include "turns/selection/request_fact_binding.hpp"

#include <limits>
#include <utility>

#include "foundation/unicode_scalars.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;
using Tier = RequestFactNormalizationTierV1;

std::vector<MappedRequestScalar> exact_scalars(std::string_view text) {
  std::vector<MappedRequestScalar> mapped;
  for (const foundation::Utf8Unit &unit : foundation::utf8_units(text)) {
    mapped.push_back({unit.start, unit.end, unit.scalar});
  }
  return mapped;
}

// A starter with the non-starters after it is normalised on its own; every
// scalar of the result stands for the whole segment, so composition never joins
// two segments.
std::vector<MappedRequestScalar> nfc_by_segment(const std::vector<MappedRequestScalar> &exact) {
  std::vector<MappedRequestScalar> mapped;
  mapped.reserve(exact.size());
  std::size_t begin = 0;
  while (begin < exact.size()) {
    std::size_t end = begin + 1;
    while (end < exact.size() && foundation::canonical_combining_class(exact[end].scalar) != 0) {
      ++end;
    }
    std::u32string segment;
    for (std::size_t i = begin; i < end; ++i) segment.push_back(exact[i].scalar);
    const std::size_t start_byte = exact[begin].start_byte;
    const std::size_t end_byte = exact[end - 1].end_byte;
    for (const char32_t scalar : foundation::nfc_scalars(segment)) {
      mapped.push_back({start_byte, end_byte, scalar});
    }
    begin = end;
  }
  return mapped;
}

bool is_collapsible_white_space(char32_t scalar) {
  return scalar == U'\t' || scalar == U'\n' || scalar == U'\f' || scalar == U'\r' || scalar == U' ';
}

std::vector<MappedRequestScalar> white_space_collapsed(
    const std::vector<MappedRequestScalar> &nfc) {
  std::vector<MappedRequestScalar> mapped;
  mapped.reserve(nfc.size());
  std::optional<MappedRequestScalar> pending_run;
  for (const MappedRequestScalar &entry : nfc) {
    if (is_collapsible_white_space(entry.scalar)) {
      if (mapped.empty()) continue;  // a leading run is dropped
      if (pending_run) {
        pending_run->end_byte = entry.end_byte;
      } else {
        pending_run = MappedRequestScalar{entry.start_byte, entry.end_byte, U' '};
      }
      continue;
    }
    if (pending_run) mapped.push_back(*std::exchange(pending_run, std::nullopt));
    mapped.push_back(entry);
  }
  return mapped;  // a trailing run is still pending and dropped
}

std::vector<MappedRequestScalar> lowercased(const std::vector<MappedRequestScalar> &collapsed) {
  std::vector<MappedRequestScalar> mapped;
  mapped.reserve(collapsed.size());
  for (const MappedRequestScalar &entry : collapsed) {
    for (const char32_t scalar : foundation::lowercase_scalar(entry.scalar)) {
      mapped.push_back({entry.start_byte, entry.end_byte, scalar});
    }
  }
  return mapped;
}

enum class Verdict { nothing, unique, ambiguous };

struct TierMatch {
  Verdict verdict = Verdict::nothing;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// Knuth-Morris-Pratt over the mapped scalars, counting overlapping matches up
// to two: linear in the lengths of the request and the needle whatever their
// content.
TierMatch match_once(const std::vector<MappedRequestScalar> &haystack,
                     const std::vector<MappedRequestScalar> &needle_entries) {
  std::u32string needle;
  needle.reserve(needle_entries.size());
  for (const MappedRequestScalar &entry : needle_entries) needle.push_back(entry.scalar);
  const std::size_t n = needle.size();
  if (n == 0 || haystack.size() < n) return {};

  std::vector<std::size_t> border(n, 0);
  for (std::size_t i = 1, k = 0; i < n; ++i) {
    while (k > 0 && needle[i] != needle[k]) k = border[k - 1];
    if (needle[i] == needle[k]) ++k;
    border[i] = k;
  }

  std::size_t matches = 0;
  std::size_t first_end = 0;  // index after the first match
  for (std::size_t i = 0, k = 0; i < haystack.size(); ++i) {
    while (k > 0 && haystack[i].scalar != needle[k]) k = border[k - 1];
    if (haystack[i].scalar == needle[k]) ++k;
    if (k == n) {
      if (++matches == 2) return {Verdict::ambiguous};
      first_end = i + 1;
      k = border[k - 1];
    }
  }
  if (matches == 0) return {};
  const std::size_t start = haystack[first_end - n].start_byte;
  const std::size_t end = haystack[first_end - 1].end_byte;
  constexpr std::size_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();
  if (start > kMaxOffset || end > kMaxOffset || start >= end) return {};
  return {Verdict::unique, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
}

constexpr std::array<Tier, 4> kTiersInOrder = {Tier::exact_byte_match, Tier::unicode_nfc,
                                               Tier::nfc_whitespace_collapsed,
                                               Tier::nfc_whitespace_collapsed_case_fold};

}  // namespace

std::vector<MappedRequestScalar> mapped_request_scalars(std::string_view text, Tier tier) {
  MappedRequestText mapped(text);
  return mapped.at(tier);
}

const std::vector<MappedRequestScalar> &MappedRequestText::at(Tier tier) {
  auto &slot = tiers_[static_cast<std::size_t>(tier)];
  if (!slot) {
    switch (tier) {
      case Tier::exact_byte_match:
        slot = exact_scalars(request_);
        break;
      case Tier::unicode_nfc:
        slot = nfc_by_segment(at(Tier::exact_byte_match));
        break;
      case Tier::nfc_whitespace_collapsed:
        slot = white_space_collapsed(at(Tier::unicode_nfc));
        break;
      case Tier::nfc_whitespace_collapsed_case_fold:
        slot = lowercased(at(Tier::nfc_whitespace_collapsed));
        break;
    }
  }
  return *slot;
}

DeliverableReductionV1 request_fact_reduction(std::string_view schema_path,
                                              std::string_view reason_code) {
  return DeliverableReductionV1{std::string(schema_path), DeliverableFieldClassV1::structural,
                                DeliverableReductionReasonV1::absent, std::string(reason_code)};
}

RequestFactOutcome parse_verbatim_request_constraint(const Json &value, MappedRequestText &request,
                                                     std::string_view schema_path) {
  if (!value.is_object() || value.size() != 1 || !value.contains("value") ||
      !value["value"].is_string()) {
    return MalformedRequestFact{};
  }
  const std::string &phrase = value["value"].get_ref<const std::string &>();
  if (phrase.empty() || phrase.size() > kRequestFactMaxBytes ||
      foundation::has_control_character(phrase)) {
    return request_fact_reduction(schema_path, kRequestFactInvalid);
  }
  bool ambiguous = false;
  MappedRequestText needle(phrase);  // each tier built from the one before, as for the request
  for (const Tier tier : kTiersInOrder) {
    const TierMatch match = match_once(request.at(tier), needle.at(tier));
    if (match.verdict == Verdict::unique) {
      return BoundRequestFact{{phrase}, {std::string(schema_path), tier, match.start, match.end}};
    }
    ambiguous = ambiguous || match.verdict == Verdict::ambiguous;
  }
  return request_fact_reduction(schema_path,
                                ambiguous ? kRequestFactAmbiguous : kRequestFactAbsent);
}

RequestFactOutcome parse_verbatim_request_constraint(const Json &value, std::string_view request,
                                                     std::string_view schema_path) {
  MappedRequestText mapped(request);
  return parse_verbatim_request_constraint(value, mapped, schema_path);
}

}  // namespace vask::turns::selection
