// The part of a cloud provider's description that the setup-journey store checks a model choice
// against: the provider's id and the ids of the models it offers.
#pragma once

#include <string>
#include <vector>

namespace vask::startup {

struct CloudProviderDescriptor {
  std::string provider_id;
  std::vector<std::string> model_ids;
};

}  // namespace vask::startup
