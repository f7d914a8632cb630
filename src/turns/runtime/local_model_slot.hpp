// The runtime's local-model slot: at most one content-model worker, kept with the identity of the
// model it was started for, so that a request for the same model reuses it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "inference/worker_owner.hpp"
#include "model_registry/local_model_records.hpp"

namespace vask::turns::runtime {

// Which model a loaded worker serves; the model's path is not part of it.
struct LocalModelWorkerIdentity {
  std::string model_id;
  std::string architecture;  // trimmed of white space, ASCII letters lower-cased
  std::string sha256;
  bool built_in = false;

  friend bool operator==(const LocalModelWorkerIdentity&,
                         const LocalModelWorkerIdentity&) = default;

  static LocalModelWorkerIdentity from(const model_registry::LocalModelBinding& binding);
};

struct LoadedLocalModel {
  // Replaces a worker that ended, within its hourly bound. Never null.
  std::unique_ptr<inference::worker::GemmaWorkerOwner> worker;
  LocalModelWorkerIdentity identity;
};

using LocalModelSlot = std::optional<LoadedLocalModel>;

}  // namespace vask::turns::runtime
