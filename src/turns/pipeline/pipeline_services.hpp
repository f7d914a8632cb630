// What the turn pipeline reaches besides the runtime and the store.
#pragma once

#include <memory>

#include "credentials/credential_backend.hpp"

namespace vask::turns::pipeline {

struct PipelineServices {
  // The provider-key vault; without one no cloud provider key can be read.
  std::shared_ptr<const credentials::CredentialBackend> credentials;
};

}  // namespace vask::turns::pipeline
