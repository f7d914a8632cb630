// What a running turn holds of the queue: its cancellation token and the receiving end of its
// steering texts. Dropping the control closes the steering channel, after which steering the
// session answers "turn_not_active".
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "foundation/cancellation.hpp"
#include "foundation/channel.hpp"

namespace vask::turns {

using SteeringChannel = foundation::Channel<std::string>;

class ActiveTurnControl {
 public:
  // Requires: `steering` is not null.
  ActiveTurnControl(foundation::CancellationToken cancellation,
                    std::shared_ptr<SteeringChannel> steering);
  ActiveTurnControl(ActiveTurnControl&&) noexcept = default;
  ActiveTurnControl& operator=(ActiveTurnControl&&) noexcept = default;
  ActiveTurnControl(const ActiveTurnControl&) = delete;
  ActiveTurnControl& operator=(const ActiveTurnControl&) = delete;
  ~ActiveTurnControl();

  // Cancelled when the session's running turn is cancelled or the queue shuts down.
  const foundation::CancellationToken& cancellation() const { return cancellation_; }

  // The next steering text sent to this turn, or nullopt when none is waiting. Never blocks.
  std::optional<std::string> next_steering_text();

 private:
  foundation::CancellationToken cancellation_;
  std::shared_ptr<SteeringChannel> steering_;
};

}  // namespace vask::turns
