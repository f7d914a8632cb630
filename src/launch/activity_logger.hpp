// The structured activity log: one JSON line per event in <data root>/diagnostics/activity-v1.jsonl,
// moved to activity-v1.previous.jsonl when it would pass its size limit. Fields are redacted and
// bounded before they are written, so the log holds digests and counts, never content.
// One logger is shared by std::shared_ptr; every holder writes to the same file; thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/clock.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record_enum.hpp"
#include "foundation/unique_fd.hpp"

namespace vask::launch {

// Ranked in this order; an event of level `off` is never written, a threshold of `off` writes none.
enum class ActivityLogLevel : std::uint8_t { trace, debug, info, warn, error, off };

constexpr auto enum_texts(ActivityLogLevel) {
  using enum ActivityLogLevel;
  return std::to_array<foundation::EnumText<ActivityLogLevel>>({{trace, "trace"},
                                                                {debug, "debug"},
                                                                {info, "info"},
                                                                {warn, "warn"},
                                                                {error, "error"},
                                                                {off, "off"}});
}

enum class RecordOutcome { written, filtered };

enum class RouterDispatchTarget { active_on_device, configured_cloud };

using RecordResult = foundation::Result<RecordOutcome>;

inline constexpr std::uint64_t kActivityLogRotationBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kActivityNameMaxBytes = 160;
// Bounds applied to the fields of every event after home paths are replaced: each string (member
// names included) is cut to 512 bytes on a UTF-8 boundary, each object or array keeps its first 32
// members, and the whole field tree keeps its first 128 values; whatever is beyond is dropped.
inline constexpr std::size_t kActivityFieldMaxStringBytes = 512;
inline constexpr std::size_t kActivityFieldMaxMembers = 32;
inline constexpr std::size_t kActivityFieldMaxValues = 128;

struct ActivityLogSettings {
  std::filesystem::path data_root;
  ActivityLogLevel threshold = ActivityLogLevel::info;
  // The current file is moved aside before a line would make it larger than this.
  std::uint64_t rotation_bytes = kActivityLogRotationBytes;
  // Home folder replaced in fields; nullopt means foundation::process_home_folder().
  std::optional<std::string> home_folder;
  // Source of `atUnixMs`; null means the wall clock.
  std::shared_ptr<const foundation::Clock> clock;
};

class ActivityLogger {
 public:
  // Makes the logger. Nothing is touched on disk until the first event is written.
  static std::shared_ptr<ActivityLogger> create(ActivityLogSettings settings);

  ActivityLogger(const ActivityLogger&) = delete;
  ActivityLogger& operator=(const ActivityLogger&) = delete;

  ActivityLogLevel threshold() const { return settings_.threshold; }
  std::filesystem::path current_log_path() const;
  std::filesystem::path previous_log_path() const;

  // Records one event. In this order:
  // - no logger, an event of level `off`, or a level below the threshold: `filtered`, nothing
  //   checked or written;
  // - `component` and `event` must each be 1 to 160 bytes of ASCII letters, digits, ".", "_" and
  //   "-" ("activity_name_invalid"), and `fields` must be a JSON object ("activity_fields_invalid");
  // - the fields are redacted and bounded (see the constants above) and one line is appended:
  //   {"schemaVersion":1,"sequence":n,"atUnixMs":t,"level":…,"component":…,"event":…,"fields":{…}}
  //   with the sequence starting at 1 and rising by one per written line across all threads.
  // Errors: "activity_log_unavailable" when the folder or file cannot be opened,
  // "activity_log_write_failed" when the line or the rotation cannot be written (a partly written
  // line is removed). Callers whose work goes on whatever the log gives use record_best_effort().
  static RecordResult record(const std::shared_ptr<ActivityLogger>& logger, ActivityLogLevel level,
                             std::string_view component, std::string_view event,
                             const foundation::Json& fields);

  // As record(), dropping any error: logging never fails the caller's work.
  static void record_best_effort(const std::shared_ptr<ActivityLogger>& logger,
                                 ActivityLogLevel level, std::string_view component,
                                 std::string_view event, const foundation::Json& fields);

  // Records that the router sent a turn on: level info, component "turns.router", event
  // "turn.router_dispatched", fields turnDigest, router, target ("ActiveOnDevice" or
  // "ConfiguredCloud") and latencyMs. Same outcomes as record().
  static RecordResult record_router_dispatch(const std::shared_ptr<ActivityLogger>& logger,
                                             std::string_view turn_digest, std::string_view router,
                                             RouterDispatchTarget target, std::uint64_t latency_ms);

 private:
  explicit ActivityLogger(ActivityLogSettings settings);

  // Requires: mutex_ is held.
  foundation::Status open_current_file();
  foundation::Status rotate();
  foundation::Status append(std::string_view line);

  RecordResult write_event(ActivityLogLevel level, std::string_view component,
                           std::string_view event, foundation::Json fields);

  const ActivityLogSettings settings_;
  const std::string home_folder_;
  std::mutex mutex_;
  foundation::UniqueFd file_;        // guarded by mutex_; invalid until first opened
  std::uint64_t size_ = 0;           // bytes in the current file; guarded by mutex_
  std::uint64_t next_sequence_ = 1;  // guarded by mutex_
};

}  // namespace vask::launch
