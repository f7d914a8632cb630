#include "routing/classifier/internal/request_tokens.hpp"

#include <optional>
#include <string>

#include "inference/prompt_format.hpp"
#include "routing/classifier_request.hpp"
#include "routing/router_engine.hpp"

namespace vask::routing {
namespace {

using Tokens = std::vector<std::int32_t>;

// What every request holds after the user's text: the request of an empty text without the
// stable prefix.
const std::string& request_close() {
  static const std::string close =
      micro_router_request("").prompt.substr(classifier_stable_prefix().size());
  return close;
}

bool append(Tokens& tokens, const std::optional<Tokens>& piece) {
  if (!piece) return false;
  tokens.insert(tokens.end(), piece->begin(), piece->end());
  return true;
}

}  // namespace

foundation::Result<Tokens> request_tokens(const llama_vocab* vocab, std::string_view prompt,
                                          std::string_view head, bool head_decoded) {
  const std::string& close = request_close();
  if (!prompt.starts_with(head) || !prompt.substr(head.size()).ends_with(close)) {
    return std::unexpected(qwen_worker_error(QwenWorkerErrorKind::request_invalid));
  }
  const std::string_view text =
      prompt.substr(head.size(), prompt.size() - head.size() - close.size());
  using inference::prompt::tokenize_text;
  Tokens tokens;
  const bool tokenized =
      (head_decoded || append(tokens, tokenize_text(vocab, head, true, true))) &&
      append(tokens, tokenize_text(vocab, text, false, false)) &&
      append(tokens, tokenize_text(vocab, close, false, true));
  if (!tokenized) {
    return std::unexpected(qwen_worker_error(QwenWorkerErrorKind::tokenization_failed));
  }
  return tokens;
}

}  // namespace vask::routing
