// Turning validated chat messages into the prompt the content model reads. A prompt is kept as
// pieces: markup (turn and channel markers, a template's scaffolding) whose special-token text is
// parsed into single token ids, and message contents, which are tokenized as plain text, so that
// text from a user, a document or a tool can never forge the model's turn structure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inference/contracts/completion_request.hpp"

struct llama_model;
struct llama_vocab;

namespace vask::inference::prompt {

struct PromptPiece {
  bool markup = false;  // true: special-token text is parsed; false: plain text
  std::string text;

  friend bool operator==(const PromptPiece&, const PromptPiece&) = default;
};

struct Prompt {
  std::vector<PromptPiece> pieces;

  // The pieces' texts joined: the exact prompt text recorded in receipts.
  std::string text() const;
};

// The media marker the multimodal library expects, placed once per image.
struct MediaMarker {
  std::string marker;
  std::size_t image_count = 0;
};

// `text` with "\r\n" and lone "\r" turned into "\n", then "<turn|>" -> "‹turn|›",
// "<end_of_turn>" -> "‹end_of_turn›", "<|" -> "‹|" and "|>" -> "|›", in that order.
std::string sanitize_content(std::string_view text);

// The Gemma 4 turn format: per message "<|turn>" role "\n" content "<turn|>" "\n", then
// "<|turn>model\n<|channel>text\n<channel|>". Contents are trimmed and sanitized; with a media
// marker, copies of it inside contents become "‹native-media-marker›" and the real markers (one
// per image, joined by "\n", then "\n") open the last user message. Never fails.
Prompt format_gemma4_prompt_with_media(const std::vector<contracts::LocalChatMessage>& messages,
                                       const std::optional<MediaMarker>& media = std::nullopt);

// The model's embedded chat template applied to the messages with the assistant turn opened.
// Roles are named "system", "user" and "assistant"; contents are trimmed and their line ends
// made "\n", and are otherwise kept as written, since they are tokenized as plain text.
// Nothing when the model has no template, a content holds NUL, or llama.cpp cannot apply it.
std::optional<Prompt> format_embedded_chat_prompt(
    const llama_model* model, const std::vector<contracts::LocalChatMessage>& messages);

// The prompt's token ids, without a begin-of-sequence token: markup with special-token parsing,
// contents without. Nothing when tokenizing fails.
std::optional<std::vector<std::int32_t>> tokenize_prompt(const llama_vocab* vocab,
                                                         const Prompt& prompt);

// `text` tokenized, special-token text parsed only when `parse_special`; `add_bos` puts the
// vocabulary's begin-of-sequence token first when it has one. Nothing when tokenizing fails.
std::optional<std::vector<std::int32_t>> tokenize_text(const llama_vocab* vocab,
                                                       std::string_view text, bool add_bos,
                                                       bool parse_special = false);

}  // namespace vask::inference::prompt
