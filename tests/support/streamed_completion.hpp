// A loopback provider's chat completion as an OpenAI-style event stream: the whole content in one
// delta, then the stop and the end marker.
#pragma once

#include <string>

#include "foundation/json.hpp"
#include "foundation/json_writer.hpp"
#include "support/loopback_server.hpp"

namespace vask::test_support {

inline ScriptedReply streamed_completion(const std::string& content) {
  ScriptedReply reply;
  reply.stream = true;
  reply.content_type = "text/event-stream";
  reply.pieces = sse_events(
      {foundation::write_compact_json(
           foundation::Json{{"choices", {{{"delta", {{"content", content}}}}}}}),
       R"({"choices":[{"delta":{},"finish_reason":"stop"}]})", "[DONE]"});
  return reply;
}

}  // namespace vask::test_support
