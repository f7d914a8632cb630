#include "turns/pipeline/native_turn_start.hpp"

namespace vask::turns::pipeline {

ModelTurnStart native_turn_start(const SubmitChatTurnRequest&) { return {}; }

}  // namespace vask::turns::pipeline
