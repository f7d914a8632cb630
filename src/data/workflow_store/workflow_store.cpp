#include "data/workflow_store/workflow_store.hpp"

namespace vask::data::store::workflow_store {

WorkflowStore::WorkflowStore(DataStore data, WorkflowStoreOptions options)
    : data_(std::move(data)),
      clock_(options.clock ? std::move(options.clock)
                           : std::make_shared<const foundation::SystemClock>()) {}

}  // namespace vask::data::store::workflow_store
