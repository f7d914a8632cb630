// Replies a loopback provider streams to a chat turn's cloud calls: any JSON content, and the
// answer envelope of a turn's final response.
#pragma once

#include <string_view>

#include "cloud_transport/loopback_provider.hpp"
#include "foundation/json.hpp"
#include "foundation/json_writer.hpp"
#include "support/loopback_server.hpp"

namespace vask::lib::turn_session {

// `content` written compactly and streamed in 16-byte deltas.
inline test_support::ScriptedReply streamed_reply(const foundation::Json& content) {
  return cloud_transport::testing::chat_completion_deltas(foundation::write_compact_json(content),
                                                          16);
}

// The final answer envelope with `answer`, complete evidence and two suggestions.
inline test_support::ScriptedReply final_reply(std::string_view answer) {
  return streamed_reply({{"finalResponse", answer},
                         {"evidenceDisposition", "complete"},
                         {"followUpSuggestions", {"What else?", "Anything more?"}}});
}

}  // namespace vask::lib::turn_session
