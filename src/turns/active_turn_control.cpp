#include "turns/active_turn_control.hpp"

#include <utility>

namespace vask::turns {

ActiveTurnControl::ActiveTurnControl(foundation::CancellationToken cancellation,
                                     std::shared_ptr<SteeringChannel> steering)
    : cancellation_(std::move(cancellation)), steering_(std::move(steering)) {}

ActiveTurnControl::~ActiveTurnControl() {
  if (steering_) steering_->close();
}

std::optional<std::string> ActiveTurnControl::next_steering_text() {
  return steering_->try_receive();
}

}  // namespace vask::turns
