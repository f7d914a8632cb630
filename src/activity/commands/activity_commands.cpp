#include "activity/commands/activity_commands.hpp"

#include <atomic>
#include <optional>
#include <string>
#include <utility>

#include "data/store/conversation/conversation_activity.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::activity::commands {

namespace {

// True while a listing is being computed anywhere in the process.
std::atomic<bool> g_listing_busy{false};

using ListOutcome = std::expected<std::vector<ActivityRecord>, data::NativeDataError>;

// The worker's answer as a plain value, so that the pool hands it back as it is.
struct ListingOutput {
  ListOutcome outcome;
};

desktop::Answer error_answer(const data::NativeDataError& error) {
  return std::unexpected(foundation::write_json_value(error));
}

// Drops the store clone and then clears the busy flag, on every way out of the worker.
class ListingRelease {
 public:
  explicit ListingRelease(std::optional<data::store::DataStore>& clone) : clone_(clone) {}
  ListingRelease(const ListingRelease&) = delete;
  ListingRelease& operator=(const ListingRelease&) = delete;
  ~ListingRelease() {
    clone_.reset();
    g_listing_busy.store(false);
  }

 private:
  std::optional<data::store::DataStore>& clone_;
};

}  // namespace

ListOutcome run_activity_list_worker(data::store::DataStore store, const ActivityLister& list) {
  std::optional<data::store::DataStore> clone(std::move(store));
  ListingRelease release(clone);
  return list(*clone);
}

desktop::CommandDefinition list_activity_records_command(ActivityLister list) {
  return desktop::command("list_activity_records", desktop::Execution::asynchronous)
      .with(desktop::managed<data::store::DataStore>("store"))
      .runs([list = std::move(list)](const desktop::Invocation& invocation,
                                     data::store::DataStore& store) -> desktop::Answer {
        data::store::DataStore clone = store;
        bool idle = false;
        if (!g_listing_busy.compare_exchange_strong(idle, true)) {
          return error_answer(
              data::NativeDataError::make(kActivityWorkerBusy, kActivityWorkerBusyDiagnostic));
        }
        // The job takes the clone out before it works; a job the pool drops unrun leaves the
        // clone here, and the flag is cleared below instead.
        auto job_release =
            std::make_shared<std::optional<data::store::DataStore>>(std::move(clone));
        foundation::Result<ListingOutput> joined =
            invocation.app.run_blocking([job_release, &list]() -> ListingOutput {
              data::store::DataStore worker_store = std::move(**job_release);
              job_release->reset();
              return ListingOutput{run_activity_list_worker(std::move(worker_store), list)};
            });
        if (!joined) {
          if (job_release->has_value()) {
            job_release->reset();
            g_listing_busy.store(false);
          }
          return error_answer(data::NativeDataError::make(
              kActivityWorkerFailed,
              "activity projection worker failed: " + joined.error().message));
        }
        const ListOutcome& listed = joined->outcome;
        if (!listed) return error_answer(listed.error());
        foundation::Json records = foundation::Json::array();
        for (const ActivityRecord& record : *listed) {
          records.push_back(foundation::write_json_value(record));
        }
        return records;
      });
}

foundation::Status register_activity_commands(desktop::CommandTable& commands) {
  return commands.add(list_activity_records_command(
      [](const data::store::DataStore& store) { return data::store::list_chat_activity_records(store); }));
}

}  // namespace vask::activity::commands
