// Claims the one running instance of the application for this user. The first instance holds a
// lock file and listens on a local socket beside it; a later instance finds the lock taken, hands
// its activation to the first over the socket, and exits. Both files live in the per-user runtime
// folder (never a shared temporary folder), whose owner and mode are checked before use.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <variant>

#include "foundation/error.hpp"

namespace vask::single_instance {

inline constexpr const char* kLockFileName = "vask-zelk2.lock";
inline constexpr const char* kSocketFileName = "vask-zelk2.sock";

// How long a later instance keeps trying while the running one holds the lock without listening:
// it is starting up (not yet listening) or shutting down (no longer listening).
inline constexpr std::chrono::milliseconds kHandOverWindow{2000};

// Called on the listener thread each time another instance hands over its activation.
using ActivationHandler = std::function<void()>;

// Another instance holds the claim and has received this one's activation: the caller exits.
struct HandedOver {};

// The running instance's claim: the held lock and the activation listener thread. Destroying it
// stops the listener, removes the socket and releases the lock.
class InstanceClaim {
 public:
  struct State;  // opaque: only claim_single_instance makes one
  explicit InstanceClaim(std::unique_ptr<State> state);
  ~InstanceClaim();
  InstanceClaim(const InstanceClaim&) = delete;
  InstanceClaim& operator=(const InstanceClaim&) = delete;

 private:
  std::unique_ptr<State> state_;
};

using ClaimOutcome = std::variant<std::unique_ptr<InstanceClaim>, HandedOver>;

// Claims the instance in `runtime_dir` (created 0700 when missing; refused when it belongs to
// another user or is open to group or others). A lock left by a process that has ended is taken
// over, since the lock is an flock held by a living process, not the file's existence.
// While the lock is held and nothing takes the activation, the lock and the hand-over are tried
// again until `hand_over_window` has passed: the holder either starts listening or exits.
// Errors: "single_instance_unavailable" when the folder is unsafe or the lock or socket cannot be
// used, and no running instance could be reached.
foundation::Result<ClaimOutcome> claim_single_instance(
    const std::filesystem::path& runtime_dir, ActivationHandler on_activation,
    std::chrono::milliseconds hand_over_window = kHandOverWindow);

}  // namespace vask::single_instance
