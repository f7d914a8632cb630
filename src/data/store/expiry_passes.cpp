#include "data/store/expiry_passes.hpp"

#include <initializer_list>

namespace vask::data::store {

std::expected<void, NativeDataError> run_expiry_passes(const ExpiryPasses& passes,
                                                       const DataStore& store) {
  for (const ExpiryPass* pass :
       {&passes.chats_and_projects, &passes.workflows, &passes.artifacts}) {
    if (!*pass) continue;
    if (auto done = (*pass)(store); !done) return done;
  }
  return {};
}

}  // namespace vask::data::store
