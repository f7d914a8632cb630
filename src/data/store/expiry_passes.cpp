#include "data/store/expiry_passes.hpp"

#include <array>
#include <mutex>
#include <utility>

namespace vask::data::store {

namespace {

constexpr std::size_t kStageCount = 3;

struct Registry {
  std::mutex mutex;
  std::array<ExpiryPass, kStageCount> passes;  // indexed by ExpiryStage
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

void set_expiry_pass(ExpiryStage stage, ExpiryPass pass) {
  Registry& passes = registry();
  const std::lock_guard<std::mutex> lock(passes.mutex);
  passes.passes[static_cast<std::size_t>(stage)] = std::move(pass);
}

std::expected<void, NativeDataError> run_expiry_passes(const DataStore& store) {
  std::array<ExpiryPass, kStageCount> passes;
  {
    Registry& registered = registry();
    const std::lock_guard<std::mutex> lock(registered.mutex);
    passes = registered.passes;
  }
  for (const ExpiryPass& pass : passes) {
    if (!pass) continue;
    if (auto done = pass(store); !done) return done;
  }
  return {};
}

}  // namespace vask::data::store
