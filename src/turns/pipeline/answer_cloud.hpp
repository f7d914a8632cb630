// The answer of a turn at its configured cloud provider: a schema-bound completion whose answer
// envelope streams to the main window as the decoded answer text only.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "cloud_transport/cloud_transport_error.hpp"
#include "credentials/credential_backend.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/pipeline/answer_call.hpp"

namespace vask::turns::pipeline {

// The answer contract for a cloud model: the plain-answer instruction becomes the envelope
// instruction and "answerOutput" describes the envelope and its schema. Requires: `contract` is
// the compact JSON object model_contract wrote, with an "instructions" array.
std::string cloud_answer_contract(std::string_view contract);

// A failed completion: "turn_cancelled" at "execution" when the turn's cancellation ended it;
// "turn_air_gap_blocked" (user action, remediation "disable_air_gap") when air-gap mode refused
// it; else "turn_cloud_completion_failed"; stage "cloud", the transport error's text.
ChatTurnError cloud_completion_error(const cloud_transport::CloudTransportError& error,
                                     bool turn_cancelled, std::string_view turn_id);

// Errors: "turn_cloud_not_configured" at "preflight" (no exact provider and model) or "cloud" (no
// key stored); at "cloud": "turn_cloud_credential_unavailable", "turn_cloud_provider_unavailable",
// "turn_cloud_model_unavailable", "turn_air_gap_blocked" (remediation "disable_air_gap"),
// "turn_cloud_completion_failed", "turn_cloud_answer_invalid"; "turn_cancelled" at "execution"
// when the turn was cancelled during the completion; the image check's;
// "turn_response_stream_mismatch". Deltas already shown stay shown on every failure.
std::expected<SynthesizedAnswer, ChatTurnError> cloud_answer(
    const AnswerCall& call, const credentials::CredentialBackend* credentials);

}  // namespace vask::turns::pipeline
