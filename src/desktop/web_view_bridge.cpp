#include "desktop/web_view_bridge.hpp"

#include <utility>

namespace vask::desktop {
namespace {

constexpr std::size_t kMaxCallIdBytes = 128;

foundation::Result<std::string> string_member(const foundation::Json& message,
                                              std::string_view key) {
  const auto found = message.find(key);
  if (found == message.end() || !found->is_string()) {
    return foundation::fail(std::string(kBridgeMessageInvalid),
                            "a bridge message needs the string member " + std::string(key));
  }
  return found->get<std::string>();
}

}  // namespace

foundation::Result<BridgeCall> read_bridge_call(const foundation::Json& message) {
  if (!message.is_object()) {
    return foundation::fail(std::string(kBridgeMessageInvalid), "a bridge message is an object");
  }
  BridgeCall call;
  auto id = string_member(message, "id");
  if (!id) return std::unexpected(id.error());
  if (id->empty() || id->size() > kMaxCallIdBytes) {
    return foundation::fail(std::string(kBridgeMessageInvalid),
                            "a bridge message id has 1 to 128 bytes");
  }
  auto command = string_member(message, "command");
  if (!command) return std::unexpected(command.error());
  call.id = std::move(*id);
  call.command = std::move(*command);
  if (const auto args = message.find("args"); args != message.end()) {
    if (!args->is_object()) {
      return foundation::fail(std::string(kBridgeMessageInvalid),
                              "the args of a bridge message are an object");
    }
    call.arguments = *args;
  }
  return call;
}

foundation::Json bridge_answer_message(std::string_view id, const Answer& answer) {
  foundation::Json message = {{"kind", "answer"}, {"id", id}};
  if (answer) {
    message["ok"] = *answer;
  } else {
    message["error"] = answer.error();
  }
  return message;
}

foundation::Json bridge_event_message(std::string_view event, const foundation::Json& payload) {
  return {{"kind", "event"}, {"event", event}, {"payload", payload}};
}

BridgeOutbox::BridgeOutbox(std::function<void()> wake) : wake_(std::move(wake)) {}

void BridgeOutbox::post(foundation::Json message) {
  bool was_empty = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    was_empty = messages_.empty();
    messages_.push_back(std::move(message));
  }
  if (was_empty) wake_();
}

std::vector<foundation::Json> BridgeOutbox::take_all() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<foundation::Json> taken(std::make_move_iterator(messages_.begin()),
                                      std::make_move_iterator(messages_.end()));
  messages_.clear();
  return taken;
}

EventSink bridge_event_sink(std::shared_ptr<BridgeOutbox> outbox) {
  return [outbox = std::move(outbox)](std::string_view event, const foundation::Json& payload) {
    outbox->post(bridge_event_message(event, payload));
  };
}

void dispatch_bridge_call(Application& application, std::string window, BridgeCall call,
                          std::shared_ptr<BridgeOutbox> outbox) {
  application.invoke_async(std::move(window), std::move(call.command), std::move(call.arguments),
                           [id = std::move(call.id), outbox = std::move(outbox)](Answer answer) {
                             outbox->post(bridge_answer_message(id, answer));
                           });
}

}  // namespace vask::desktop
