#include "launch/activity_logger.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/json_writer.hpp"
#include "foundation/path_redaction.hpp"
#include "foundation/private_files.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::launch {

namespace {

using foundation::fail;
using foundation::Json;

constexpr std::uint64_t kLineSchemaVersion = 1;
constexpr char kDiagnosticsFolder[] = "diagnostics";
constexpr char kCurrentFileName[] = "activity-v1.jsonl";
constexpr char kPreviousFileName[] = "activity-v1.previous.jsonl";

std::string with_system_error(std::string_view what, int error_number) {
  return std::string(what) + ": " + std::strerror(error_number);
}

bool is_valid_name(std::string_view name) {
  if (name.empty() || name.size() > kActivityNameMaxBytes) {
    return false;
  }
  for (const char byte : name) {
    const bool allowed = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                         (byte >= '0' && byte <= '9') || byte == '.' || byte == '_' || byte == '-';
    if (!allowed) {
      return false;
    }
  }
  return true;
}

// Copies field values with home paths replaced and the size bounds applied.
class FieldRedactor {
 public:
  explicit FieldRedactor(std::string_view home_folder) : home_folder_(home_folder) {}

  Json redact(const Json& value) {
    switch (value.type()) {
      case Json::value_t::string:
        return bounded_text(value.get_ref<const std::string&>());
      case Json::value_t::object: {
        Json copy = Json::object();
        std::size_t members = 0;
        for (const auto& [key, member] : value.items()) {
          if (members == kActivityFieldMaxMembers || values_left_ == 0) {
            break;
          }
          ++members;
          --values_left_;
          copy[bounded_text(key)] = redact(member);
        }
        return copy;
      }
      case Json::value_t::array: {
        Json copy = Json::array();
        for (const Json& member : value) {
          if (copy.size() == kActivityFieldMaxMembers || values_left_ == 0) {
            break;
          }
          --values_left_;
          copy.push_back(redact(member));
        }
        return copy;
      }
      case Json::value_t::binary:
      case Json::value_t::discarded:
        return nullptr;
      default:
        return value;
    }
  }

 private:
  std::string bounded_text(std::string_view text) const {
    const std::string sanitized = foundation::sanitize_home_paths(text, home_folder_);
    return std::string(foundation::cut_to_byte_limit(sanitized, kActivityFieldMaxStringBytes));
  }

  std::string_view home_folder_;
  std::size_t values_left_ = kActivityFieldMaxValues;
};

std::string_view router_target_text(RouterDispatchTarget target) {
  switch (target) {
    case RouterDispatchTarget::active_on_device:
      return "ActiveOnDevice";
    case RouterDispatchTarget::configured_cloud:
      return "ConfiguredCloud";
  }
  return {};
}

}  // namespace

std::shared_ptr<ActivityLogger> ActivityLogger::create(ActivityLogSettings settings) {
  return std::shared_ptr<ActivityLogger>(new ActivityLogger(std::move(settings)));
}

ActivityLogger::ActivityLogger(ActivityLogSettings settings)
    : settings_(std::move(settings)),
      home_folder_(settings_.home_folder ? *settings_.home_folder : foundation::process_home_folder()) {}

std::filesystem::path ActivityLogger::current_log_path() const {
  return settings_.data_root / kDiagnosticsFolder / kCurrentFileName;
}

std::filesystem::path ActivityLogger::previous_log_path() const {
  return settings_.data_root / kDiagnosticsFolder / kPreviousFileName;
}

RecordResult ActivityLogger::record(const std::shared_ptr<ActivityLogger>& logger,
                                    ActivityLogLevel level, std::string_view component,
                                    std::string_view event, const Json& fields) {
  if (!logger || level == ActivityLogLevel::off || level < logger->threshold()) {
    return RecordOutcome::filtered;
  }
  if (!is_valid_name(component)) {
    return fail("activity_name_invalid",
                "activity component name must be 1 to 160 bytes of letters, digits, '.', '_' or '-'");
  }
  if (!is_valid_name(event)) {
    return fail("activity_name_invalid",
                "activity event name must be 1 to 160 bytes of letters, digits, '.', '_' or '-'");
  }
  if (!fields.is_object()) {
    return fail("activity_fields_invalid", "activity event fields must be a JSON object");
  }
  FieldRedactor redactor(logger->home_folder_);
  return logger->write_event(level, component, event, redactor.redact(fields));
}

void ActivityLogger::record_best_effort(const std::shared_ptr<ActivityLogger>& logger,
                                        ActivityLogLevel level, std::string_view component,
                                        std::string_view event, const Json& fields) {
  // An event that could not be written is lost; the caller's work does not depend on it.
  static_cast<void>(record(logger, level, component, event, fields));
}

RecordResult ActivityLogger::record_router_dispatch(const std::shared_ptr<ActivityLogger>& logger,
                                                    std::string_view turn_digest,
                                                    std::string_view router,
                                                    RouterDispatchTarget target,
                                                    std::uint64_t latency_ms) {
  Json fields = Json::object();
  fields["turnDigest"] = turn_digest;
  fields["router"] = router;
  fields["target"] = router_target_text(target);
  fields["latencyMs"] = latency_ms;
  return record(logger, ActivityLogLevel::info, "turns.router", "turn.router_dispatched", fields);
}

RecordResult ActivityLogger::write_event(ActivityLogLevel level, std::string_view component,
                                         std::string_view event, Json fields) {
  const std::lock_guard lock(mutex_);
  Json line = Json::object();
  line["schemaVersion"] = kLineSchemaVersion;
  line["sequence"] = next_sequence_;
  line["atUnixMs"] = settings_.clock ? settings_.clock->now_unix_ms() : foundation::unix_time_ms_i64();
  line["level"] = foundation::enum_text(level);
  line["component"] = component;
  line["event"] = event;
  line["fields"] = std::move(fields);
  std::string text = foundation::write_compact_json(line);
  text.push_back('\n');
  if (auto appended = append(text); !appended) {
    return std::unexpected(std::move(appended.error()));
  }
  ++next_sequence_;
  return RecordOutcome::written;
}

foundation::Status ActivityLogger::open_current_file() {
  const std::filesystem::path folder = settings_.data_root / kDiagnosticsFolder;
  if (auto made = foundation::ensure_private_directory(folder); !made) {
    return fail("activity_log_unavailable",
                "the activity log folder could not be prepared: " + made.error().message);
  }
  const std::filesystem::path path = current_log_path();
  foundation::UniqueFd file(
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file.valid()) {
    return fail("activity_log_unavailable",
                with_system_error("the activity log could not be opened", errno));
  }
  struct stat info {};
  if (::fchmod(file.get(), 0600) != 0 || ::fstat(file.get(), &info) != 0) {
    return fail("activity_log_unavailable",
                with_system_error("the activity log could not be prepared", errno));
  }
  file_ = std::move(file);
  size_ = static_cast<std::uint64_t>(info.st_size);
  return {};
}

foundation::Status ActivityLogger::rotate() {
  file_.reset();
  if (std::rename(current_log_path().c_str(), previous_log_path().c_str()) != 0) {
    return fail("activity_log_write_failed",
                with_system_error("the activity log could not be rotated", errno));
  }
  return open_current_file();
}

foundation::Status ActivityLogger::append(std::string_view line) {
  if (!file_.valid()) {
    if (auto opened = open_current_file(); !opened) {
      return opened;
    }
  }
  if (size_ > 0 && size_ + line.size() > settings_.rotation_bytes) {
    if (auto rotated = rotate(); !rotated) {
      return rotated;
    }
  }
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t count = ::write(file_.get(), line.data() + written, line.size() - written);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      const int error_number = count < 0 ? errno : EIO;
      if (written > 0 && ::ftruncate(file_.get(), static_cast<off_t>(size_)) != 0) {
        // The size is no longer known: reopen, and measure again, on the next event.
        file_.reset();
      }
      return fail("activity_log_write_failed",
                  with_system_error("the activity log could not be written", error_number));
    }
    written += static_cast<std::size_t>(count);
  }
  size_ += line.size();
  return {};
}

}  // namespace vask::launch
