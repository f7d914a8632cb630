// The answer length a user asked for (a number of sentences or bullets, or a word ceiling): its
// record and lenient reading, the schema fragment offered to the selection model, the step that
// adds it to a final-answer contract, and the mechanical check after generation. A miss never
// rewrites the answer; it becomes a structural reduction.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"
#include "turns/delivery_contract.hpp"

namespace vask::turns::answers {

enum class ResponseShapeKindV1 : std::uint8_t { sentence_count, bullet_count, word_ceiling };

constexpr auto enum_texts(ResponseShapeKindV1) {
  using enum ResponseShapeKindV1;
  return std::to_array<foundation::EnumText<ResponseShapeKindV1>>(
      {{sentence_count, "sentence_count"},
       {bullet_count, "bullet_count"},
       {word_ceiling, "word_ceiling"}});
}

struct ResponseShapeV1 {
  ResponseShapeKindV1 kind = ResponseShapeKindV1::sentence_count;
  std::uint16_t value = 0;

  friend bool operator==(const ResponseShapeV1&, const ResponseShapeV1&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResponseShapeV1;
    return closed_record("ResponseShapeV1", required(&T::kind, "kind"),
                         required(&T::value, "value"));
  }
};

// What the model returns beside an answer under a sentence count: the answer's summary sentences,
// in order, each copied byte for byte from the answer.
struct ResponseShapeEvidenceV1 {
  std::vector<std::string> sentence_segments;

  friend bool operator==(const ResponseShapeEvidenceV1&, const ResponseShapeEvidenceV1&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResponseShapeEvidenceV1;
    return closed_record("ResponseShapeEvidenceV1",
                         required(&T::sentence_segments, "sentenceSegments"));
  }
};

struct NoResponseShape {};
struct InvalidResponseShape {};
using ParsedResponseShape = std::variant<NoResponseShape, InvalidResponseShape, ResponseShapeV1>;

// Absent or null: no shape. A value that does not read as the record, or whose value lies outside
// its kind's range (1..64 sentences or bullets, 1..4096 words): invalid.
ParsedResponseShape parse_response_shape(const foundation::Json* value);

// The schema placed under "responseShape" in selection output schemas: null or one of the kinds.
foundation::Json model_response_shape_schema();

// Adds the shape and its instruction to a final-answer contract and, for a sentence count, the
// sentence evidence to every branch of its output schema with a string finalResponse. No shape
// changes nothing. Errors: one static message per failed step; members set before it stay set.
std::expected<void, std::string_view> apply_response_shape_to_final_contract(
    foundation::Json& contract, const std::optional<ResponseShapeV1>& shape);

// Adds "responseShapeEvidence" (exactly `count` sentence segments) to each branch of `schema`
// whose finalResponse is a string; whether any branch was extended.
bool add_sentence_evidence(foundation::Json& schema, std::uint16_t count);

// Nothing when `answer` meets `shape`; else the reduction "$.responseShape" with the kind's code.
std::optional<DeliverableReductionV1> response_shape_reduction(
    std::string_view answer, const ResponseShapeV1& shape,
    const std::optional<std::vector<std::string>>& sentence_segments);

// The observation kept in the content-model receipt under "responseShape": the shape, whether it
// was met, and the sentence segments, bullets and words observed in `answer`.
foundation::Json response_shape_observation(
    std::string_view answer, const ResponseShapeV1& shape,
    const std::optional<std::vector<std::string>>& sentence_segments);

// Lines that start, after leading white space, with "- ", "* " or "+ ".
std::size_t mechanical_markdown_bullet_count(std::string_view text);

// Runs of non-white-space characters (Unicode White_Space).
std::size_t response_word_count(std::string_view text);

// The lines under headings whose text contains "limitations" (any ASCII case), trimmed and without
// their leading run of "*", "+", "-" and ">" markers.
std::vector<std::string> markdown_section_lines(std::string_view markdown);

}  // namespace vask::turns::answers
