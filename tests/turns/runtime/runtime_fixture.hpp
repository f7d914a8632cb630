// A turn runtime of its own for one test: a fresh data root with an opened store, an activity log
// at trace level that the test reads back, a task pool, and a scripted pipeline.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "attachments/attachment_records.hpp"
#include "data/store/data_store.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/pools.hpp"
#include "launch/activity_logger.hpp"
#include "support/fake_keychain.hpp"
#include "support/temp_dir.hpp"
#include "turns/runtime/turn_runtime.hpp"

namespace vask::turns::runtime::runtime_test {

struct LoggedEvent {
  std::string component;
  std::string event;
  foundation::Json fields;
};

inline std::shared_ptr<launch::ActivityLogger> trace_logger(std::filesystem::path data_root) {
  launch::ActivityLogSettings settings;
  settings.data_root = std::move(data_root);
  settings.threshold = launch::ActivityLogLevel::trace;
  return launch::ActivityLogger::create(std::move(settings));
}

struct RuntimeRoot {
  std::filesystem::path data_root() const { return folder.path() / "data"; }

  data::store::DataStore open_store() {
    auto store = data::store::DataStore::open_with_logger(data_root(), logger, keychain);
    if (!store) throw std::runtime_error(store.error().text());
    return std::move(*store);
  }

  TurnRuntimeOptions options() const {
    TurnRuntimeOptions options;
    options.artifact_state_root = data_root();
    options.model_root = folder.path() / "models";
    options.activity_logger = logger;
    return options;
  }

  std::shared_ptr<TurnRuntime> make(TurnRuntimeOptions options) {
    auto made = TurnRuntime::create(std::move(options), open_store(), pool);
    if (!made) throw std::runtime_error(made.error().diagnostic);
    return *made;
  }

  // Every event written so far, in order.
  std::vector<LoggedEvent> events() const {
    std::vector<LoggedEvent> events;
    std::ifstream in(logger->current_log_path());
    for (std::string line; std::getline(in, line);) {
      auto json = foundation::read_json(line);
      if (!json) continue;
      events.push_back({(*json)["component"].get<std::string>(),
                        (*json)["event"].get<std::string>(), (*json)["fields"]});
    }
    return events;
  }

  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const LoggedEvent& event : events()) names.push_back(event.event);
    return names;
  }

  // The fields of the last event named `name`; null when there is none.
  foundation::Json last(std::string_view name) const {
    foundation::Json found;
    for (const LoggedEvent& event : events()) {
      if (event.event == name) found = event.fields;
    }
    return found;
  }

  test_support::TempDir folder;
  std::shared_ptr<test_support::FakeKeychain> keychain =
      std::make_shared<test_support::FakeKeychain>();
  std::shared_ptr<launch::ActivityLogger> logger = trace_logger(folder.path() / "data");
  foundation::TaskPool pool{2};
};

inline startup::RuntimeSetupState complete_setup() {
  startup::RuntimeSetupState setup;
  setup.routing_model_ready = true;
  setup.assistant_model_ready = true;
  setup.completed = true;
  return setup;
}

inline ActiveTurnControl turn_control(foundation::CancellationToken token = {}) {
  return ActiveTurnControl(std::move(token), std::make_shared<SteeringChannel>());
}

// An image attachment staged at `path` holding `bytes`, recorded with their length and digest.
inline attachments::contracts::PersistedAttachment staged_image(const std::string& id,
                                                                const std::filesystem::path& path,
                                                                const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  attachments::contracts::PersistedAttachment attachment;
  attachment.record.attachment_id = id;
  attachment.record.kind = attachments::contracts::AttachmentKind::image;
  attachment.record.media_type = "image/png";
  attachment.record.byte_length = bytes.size();
  attachment.record.content_digest = foundation::sha256_hex(bytes);
  attachment.private_path = path.string();
  return attachment;
}

inline SubmitChatTurnRequest turn_request(std::string turn_id = "turn-1") {
  SubmitChatTurnRequest request;
  request.operation_id = "operation-1";
  request.turn_id = std::move(turn_id);
  request.session_id = "session-1";
  request.prompt = "What is on my calendar?";
  return request;
}

}  // namespace vask::turns::runtime::runtime_test
