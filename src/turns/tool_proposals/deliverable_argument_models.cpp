#include "turns/tool_proposals/deliverable_argument_models.hpp"

namespace vask::turns::tool_proposals {

const DeliverableArgumentModels& unsupplied_deliverable_argument_models() {
  static const DeliverableArgumentModels kUnsupplied;
  return kUnsupplied;
}

}  // namespace vask::turns::tool_proposals
