// The workflow store: workflows, their compiled graphs, execution contexts and authored
// definitions, runs and step runs, archive and recoverable deletion, and the cached daily
// briefing, all in the encrypted store. Every operation is a free function over a WorkflowStore,
// which pairs the store handle with the clock the operations read time from.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "data/store/data_store.hpp"
#include "foundation/clock.hpp"

namespace vask::data::store::workflow_store {

struct WorkflowStoreOptions {
  // Where "now" comes from; null means the wall clock.
  std::shared_ptr<const foundation::Clock> clock;
};

class WorkflowStore {
 public:
  explicit WorkflowStore(DataStore data, WorkflowStoreOptions options = {});

  const DataStore& data() const { return data_; }
  // The current time of the options' clock in Unix milliseconds.
  std::int64_t now_ms() const { return clock_->now_unix_ms(); }

 private:
  DataStore data_;
  std::shared_ptr<const foundation::Clock> clock_;
};

}  // namespace vask::data::store::workflow_store
