// The bridge between a window's page and the application, without the web view: the page posts
// calls {"id", "command", "args"}; their answers and the window's events go back through one
// outbox, in the order they were emitted, for the host to hand to the page on its own thread.
//
// The calling window is the one the host bound the bridge to: a message cannot name another.
// Thread-safety: BridgeOutbox may be posted to from any thread.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/application.hpp"
#include "desktop/window_registry.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"

namespace vask::desktop {

// Error code of read_bridge_call.
inline constexpr std::string_view kBridgeMessageInvalid = "bridge_message_invalid";

// One call posted by a page. Members other than these are ignored.
struct BridgeCall {
  std::string id;  // chosen by the page, echoed in the answer; 1 to 128 bytes
  std::string command;
  foundation::Json arguments = foundation::Json::object();  // JSON key "args"
};

// Reads a posted message. Error kBridgeMessageInvalid when it is not an object with a string
// "id" (1 to 128 bytes), a string "command" and, if present, an object "args".
foundation::Result<BridgeCall> read_bridge_call(const foundation::Json& message);

// What the host hands to the page:
//   {"kind": "answer", "id": <id>, "ok": <result>} or {"kind": "answer", "id": <id>, "error": <e>}
//   {"kind": "event", "event": <name>, "payload": <payload>}
foundation::Json bridge_answer_message(std::string_view id, const Answer& answer);
foundation::Json bridge_event_message(std::string_view event, const foundation::Json& payload);

class BridgeOutbox {
 public:
  // `wake` is called (on the posting thread, outside the lock) whenever a message is posted to an
  // empty outbox: the host then schedules take_all() on its own thread.
  explicit BridgeOutbox(std::function<void()> wake);

  void post(foundation::Json message);

  // Every message posted so far, oldest first; the outbox is then empty.
  std::vector<foundation::Json> take_all();

 private:
  std::function<void()> wake_;
  std::mutex mutex_;
  std::deque<foundation::Json> messages_;
};

// The event sink of a window shown by a bridge: each event becomes an event message in `outbox`.
EventSink bridge_event_sink(std::shared_ptr<BridgeOutbox> outbox);

// Calls `call.command` on behalf of `window` (Application::invoke_async); the answer message is
// posted to `outbox` when it comes.
void dispatch_bridge_call(Application& application, std::string window, BridgeCall call,
                          std::shared_ptr<BridgeOutbox> outbox);

}  // namespace vask::desktop
