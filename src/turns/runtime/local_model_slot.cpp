#include "turns/runtime/local_model_slot.hpp"

#include "foundation/unicode_text.hpp"

namespace vask::turns::runtime {

LocalModelWorkerIdentity LocalModelWorkerIdentity::from(
    const model_registry::LocalModelBinding& binding) {
  std::string architecture(foundation::trim_white_space(binding.architecture));
  for (char& c : architecture) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return {binding.model_id, std::move(architecture), binding.sha256, binding.built_in};
}

}  // namespace vask::turns::runtime
