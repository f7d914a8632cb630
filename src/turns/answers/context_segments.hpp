// The context segments that steer the answer contract: the turn's trusted facts, the e-mail draft
// marker and the structured text response request; and the turn failure of an invalid trusted
// fact.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "routing/contracts.hpp"
#include "routing/facts/trusted_fact.hpp"
#include "routing/facts/trusted_fact_error.hpp"
#include "turns/chat_turn_error.hpp"

namespace vask::turns::answers {

// "trusted-facts:v1" with {schemaVersion 1, facts, policy}; nothing without facts. Our JSON
// writer cannot fail on a fact, so this cannot fail either.
std::optional<routing::ContextSegment> trusted_fact_context_segment(
    std::span<const routing::facts::TrustedFact> facts);

// "response-format:email-draft" with its fixed text.
routing::ContextSegment email_draft_response_context();

// "response-format:structured-text": a Markdown table of `columns` with `summary_bullet_count`
// summary bullets.
routing::ContextSegment structured_text_response_context(std::span<const std::string> columns,
                                                         std::uint8_t summary_bullet_count);

// "turn_trusted_fact_invalid" at stage "trusted_fact_persistence" with the error's own text.
ChatTurnError trusted_fact_error(const routing::facts::TrustedFactError& error,
                                 std::optional<std::string_view> turn_id);

}  // namespace vask::turns::answers
