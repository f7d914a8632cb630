#include "inference/prompt_format.hpp"

#include <llama.h>

#include <limits>

#include "foundation/unicode_text.hpp"

namespace vask::inference::prompt {
namespace {

using contracts::LocalChatMessage;
using contracts::LocalChatRole;

constexpr std::string_view kMediaMarkerReplacement = "\u2039native-media-marker\u203A";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

// The built-in format names the assistant "model"; embedded templates test for "assistant".
std::string_view role_name(LocalChatRole role, std::string_view assistant) {
  switch (role) {
    case LocalChatRole::system: return "system";
    case LocalChatRole::user: return "user";
    case LocalChatRole::assistant: break;
  }
  return assistant;
}

void add(Prompt& prompt, bool markup, std::string text) {
  if (text.empty()) return;
  if (!prompt.pieces.empty() && prompt.pieces.back().markup == markup) {
    prompt.pieces.back().text += text;
    return;
  }
  prompt.pieces.push_back({markup, std::move(text)});
}

std::string normalized_line_ends(std::string_view text) {
  std::string out(text);
  replace_all(out, "\r\n", "\n");
  replace_all(out, "\r", "\n");
  return out;
}

// A sentinel that no template changes. Contents never pass through the template, so a content
// holding the sentinel's text cannot be mistaken for it.
std::string sentinel(std::size_t index) {
  return "<|vask-content-" + std::to_string(index) + "|>";
}

}  // namespace

std::string Prompt::text() const {
  std::string joined;
  for (const PromptPiece& piece : pieces) joined += piece.text;
  return joined;
}

std::string sanitize_content(std::string_view text) {
  std::string out = normalized_line_ends(text);
  replace_all(out, "<turn|>", "\u2039turn|\u203A");
  replace_all(out, "<end_of_turn>", "\u2039end_of_turn\u203A");
  replace_all(out, "<|", "\u2039|");
  replace_all(out, "|>", "|\u203A");
  return out;
}

Prompt format_gemma4_prompt_with_media(const std::vector<LocalChatMessage>& messages,
                                       const std::optional<MediaMarker>& media) {
  std::optional<std::size_t> last_user;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (messages[i].role == LocalChatRole::user) last_user = i;
  }
  Prompt prompt;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    std::string content = sanitize_content(foundation::trim_white_space(messages[i].content));
    std::string markers;
    if (media) {
      replace_all(content, media->marker, kMediaMarkerReplacement);
      if (last_user == i) {
        for (std::size_t image = 0; image < media->image_count; ++image) {
          if (image > 0) markers += "\n";
          markers += media->marker;
        }
        markers += "\n";
      }
    }
    add(prompt, true, "<|turn>");
    add(prompt, false, std::string(role_name(messages[i].role, "model")) + "\n");
    add(prompt, true, std::move(markers));
    add(prompt, false, std::move(content));
    add(prompt, true, "<turn|>");
    add(prompt, false, "\n");
  }
  add(prompt, true, "<|turn>");
  add(prompt, false, "model\n");
  add(prompt, true, "<|channel>");
  add(prompt, false, "text\n");
  add(prompt, true, "<channel|>");
  return prompt;
}

std::optional<Prompt> format_embedded_chat_prompt(const llama_model* model,
                                                  const std::vector<LocalChatMessage>& messages) {
  const char* chat_template = llama_model_chat_template(model, nullptr);
  if (chat_template == nullptr) return std::nullopt;
  std::vector<std::string> contents;
  std::vector<std::string> sentinels;
  // Contents are tokenized with special-token parsing off, so marker text in them is left as the
  // user wrote it (a question about "<|im_end|>", a pipeline written with "|>").
  for (std::size_t i = 0; i < messages.size(); ++i) {
    contents.push_back(normalized_line_ends(foundation::trim_white_space(messages[i].content)));
    if (contents.back().find('\0') != std::string::npos) return std::nullopt;
    sentinels.push_back(sentinel(i));
  }
  // The template is rendered around sentinels, so its own text is known to be markup and each
  // content is put back as plain text.
  std::vector<llama_chat_message> chat;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    chat.push_back({role_name(messages[i].role, "assistant").data(), sentinels[i].c_str()});
  }
  std::string rendered(4096, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::int32_t length =
        llama_chat_apply_template(chat_template, chat.data(), chat.size(), true, rendered.data(),
                                  static_cast<std::int32_t>(rendered.size()));
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) <= rendered.size()) {
      rendered.resize(static_cast<std::size_t>(length));
      break;
    }
    rendered.assign(static_cast<std::size_t>(length), '\0');
  }
  Prompt prompt;
  std::size_t at = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const std::size_t found = rendered.find(sentinels[i], at);
    if (found == std::string::npos) return std::nullopt;
    add(prompt, true, rendered.substr(at, found - at));
    add(prompt, false, contents[i]);
    at = found + sentinels[i].size();
  }
  add(prompt, true, rendered.substr(at));
  return prompt;
}

std::optional<std::vector<std::int32_t>> tokenize_text(const llama_vocab* vocab,
                                                       std::string_view text, bool add_bos,
                                                       bool parse_special) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2)) {
    return std::nullopt;
  }
  const auto length = static_cast<std::int32_t>(text.size());
  std::vector<llama_token> tokens(text.size() + 2);
  std::int32_t count = llama_tokenize(vocab, text.data(), length, tokens.data(),
                                      static_cast<std::int32_t>(tokens.size()), add_bos,
                                      parse_special);
  if (count < 0) {
    tokens.resize(static_cast<std::size_t>(-count));
    count = llama_tokenize(vocab, text.data(), length, tokens.data(),
                           static_cast<std::int32_t>(tokens.size()), add_bos, parse_special);
    if (count < 0) return std::nullopt;
  }
  tokens.resize(static_cast<std::size_t>(count));
  return tokens;
}

std::optional<std::vector<std::int32_t>> tokenize_prompt(const llama_vocab* vocab,
                                                         const Prompt& prompt) {
  std::vector<std::int32_t> tokens;
  for (const PromptPiece& piece : prompt.pieces) {
    auto piece_tokens = tokenize_text(vocab, piece.text, false, piece.markup);
    if (!piece_tokens) return std::nullopt;
    tokens.insert(tokens.end(), piece_tokens->begin(), piece_tokens->end());
  }
  return tokens;
}

}  // namespace vask::inference::prompt
