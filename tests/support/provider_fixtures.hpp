// Cloud provider descriptors for tests that need only a provider's id and the ids of its models.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "provider_catalog/cloud_provider_descriptor.hpp"

namespace vask::test_support {

// Provider `provider_id` offering `model_ids` in that order; every other member keeps its default.
inline provider_catalog::CloudProviderDescriptor provider_offering(
    std::string provider_id, const std::vector<std::string>& model_ids) {
  provider_catalog::CloudProviderDescriptor provider;
  provider.provider_id = std::move(provider_id);
  for (const std::string& model_id : model_ids) {
    provider_catalog::CloudModelDescriptor model;
    model.model_id = model_id;
    provider.models.push_back(std::move(model));
  }
  return provider;
}

}  // namespace vask::test_support
