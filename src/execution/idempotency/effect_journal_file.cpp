#include "execution/idempotency/effect_journal_file.hpp"

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/json.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/private_files.hpp"
#include "foundation/record.hpp"
#include "foundation/record_errors.hpp"

namespace vask::execution::idempotency {
namespace {

using foundation::Json;

constexpr std::size_t kIndentStep = 2;
// A record's value sits two levels in: the file object, then "records".
constexpr std::size_t kRecordDepth = 2;
// The same bound as the whole-text reader.
constexpr std::size_t kMaxNesting = foundation::JsonReadLimits{}.max_depth;

// The top level of the file; "records" is read as a map by hand, since its keys are data.
struct JournalFile {
  std::uint16_t schema_version = 0;
  Json records;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = JournalFile;
    return open_record("JournalFile", required(&T::schema_version, "schemaVersion"),
                       required(&T::records, "records"));
  }
};

std::unexpected<EffectJournalError> decode_failure(const foundation::Error& error) {
  return journal_failure(EffectJournalErrorKind::decode, error.message);
}

// The version and the form of "records", once the top level was read.
JournalStatus check_file(const JournalFile& file) {
  if (file.schema_version != 1 && file.schema_version != 2) {
    return std::unexpected(
        EffectJournalError{EffectJournalErrorKind::unsupported_schema, {}, file.schema_version});
  }
  if (!file.records.is_object()) {
    return decode_failure(foundation::record_errors::invalid_type(file.records, "a map").error());
  }
  return {};
}

// Builds each record of "records" on its own and hands it over as soon as it ends; the other
// values are built whole (the top level holds nothing else of size). Events of the library's
// SAX parser; returning false stops it.
class RecordStreamHandler {
 public:
  explicit RecordStreamHandler(const JournalRecordSink& take) : take_(take) {}

  bool null() { return finish(Json(nullptr)); }
  bool boolean(bool value) { return finish(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return finish(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return finish(Json(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t&) {
    return finish(Json(value));
  }
  bool string(Json::string_t& value) { return finish(Json(std::move(value))); }
  bool binary(Json::binary_t&) { return invalid("a binary value"); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool key(Json::string_t& key) {
    frames_.back().key = std::move(key);
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  // The library's message may quote the input; only the position is kept.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    return invalid("invalid JSON at byte " + std::to_string(position));
  }

  const Json& top() const { return top_; }
  const std::optional<EffectJournalError>& error() const { return error_; }

 private:
  struct Frame {
    Json value;
    std::string key;       // the member being read, in an object
    bool records = false;  // the object of "records": its members are handed over, not kept
  };

  bool open(Json container) {
    if (frames_.size() >= kMaxNesting) {
      return invalid("nesting deeper than " + std::to_string(kMaxNesting));
    }
    const bool records = frames_.size() == 1 && frames_.front().value.is_object() &&
                         frames_.front().key == "records" && container.is_object();
    frames_.push_back({std::move(container), {}, records});
    return true;
  }

  bool close() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.records) frame.value = Json::object();
    return finish(std::move(frame.value));
  }

  bool finish(Json value) {
    if (frames_.empty()) {
      top_ = std::move(value);
      return true;
    }
    Frame& parent = frames_.back();
    if (parent.records) {
      foundation::Result<EffectJournalRecord> record =
          foundation::read_json_value<EffectJournalRecord>(value);
      if (!record) {
        error_ = decode_failure(record.error()).error();
        return false;
      }
      take_(std::move(parent.key), std::move(*record));
    } else if (parent.value.is_array()) {
      parent.value.push_back(std::move(value));
    } else {
      parent.value[parent.key] = std::move(value);  // a repeated member keeps its last value
    }
    return true;
  }

  bool invalid(std::string detail) {
    if (!error_) {
      error_ = EffectJournalError{EffectJournalErrorKind::decode, std::move(detail), 0};
    }
    return false;
  }

  const JournalRecordSink& take_;
  std::vector<Frame> frames_;
  Json top_;
  std::optional<EffectJournalError> error_;
};

}  // namespace

std::filesystem::path effect_journal_path(const std::filesystem::path& data_root) {
  return data_root / "execution" / "effect-journal-v1.json";
}

std::string write_journal_text(const EffectJournalRecords& records) {
  Json file = Json::object();
  file["schemaVersion"] = kEffectJournalSchemaVersion;
  Json& members = file["records"] = Json::object();
  for (const auto& [key, record] : records) members[key] = foundation::write_json_value(record);
  std::string text = foundation::write_pretty_json(file, kIndentStep, 0);
  text += '\n';
  return text;
}

std::size_t record_text_bytes(std::string_view key, const EffectJournalRecord& record) {
  const std::size_t member_line = kRecordDepth * kIndentStep +
                                  foundation::write_compact_json(Json(std::string(key))).size() +
                                  std::string_view(": ").size();
  return member_line +
         foundation::write_pretty_json(foundation::write_json_value(record), kIndentStep,
                                       kRecordDepth)
             .size() +
         1;
}

JournalResult<EffectJournalRecords> read_journal_text(std::string_view text) {
  foundation::JsonReadLimits limits;
  limits.max_bytes = kMaxEffectJournalBytes;
  limits.duplicate_keys = foundation::DuplicateKeys::last_wins;
  foundation::Result<Json> json = foundation::read_json(text, limits);
  if (!json) return decode_failure(json.error());

  foundation::Result<JournalFile> file = foundation::read_json_value<JournalFile>(*json);
  if (!file) return decode_failure(file.error());
  if (JournalStatus checked = check_file(*file); !checked) {
    return std::unexpected(std::move(checked.error()));
  }

  EffectJournalRecords records;
  for (auto member = file->records.begin(); member != file->records.end(); ++member) {
    foundation::Result<EffectJournalRecord> record =
        foundation::read_json_value<EffectJournalRecord>(member.value());
    if (!record) return decode_failure(record.error());
    records.insert_or_assign(member.key(), std::move(*record));
  }
  return records;
}

JournalStatus read_journal_stream(std::istream& in, const JournalRecordSink& take) {
  RecordStreamHandler handler(take);
  bool complete = false;
  try {
    complete = Json::sax_parse(in, &handler, nlohmann::detail::input_format_t::json,
                               /*strict=*/true, /*ignore_comments=*/false);
  } catch (const std::exception&) {
    // Only allocation failures escape the parser; their texts may quote the input.
    return journal_failure(EffectJournalErrorKind::decode, "the journal could not be read");
  }
  if (in.bad()) return journal_failure(EffectJournalErrorKind::io, "the journal could not be read");
  if (!complete) {
    if (handler.error()) return std::unexpected(*handler.error());
    return journal_failure(EffectJournalErrorKind::decode, "the journal could not be read");
  }
  foundation::Result<JournalFile> file = foundation::read_json_value<JournalFile>(handler.top());
  if (!file) return decode_failure(file.error());
  return check_file(*file);
}

JournalResult<std::size_t> persist(const std::filesystem::path& path,
                                   const EffectJournalRecords& records) {
  const std::filesystem::path folder = path.parent_path();
  if (folder.empty()) return journal_failure(EffectJournalErrorKind::missing_parent);
  if (foundation::Status made = foundation::ensure_private_directory(folder); !made) {
    return journal_failure(EffectJournalErrorKind::io, made.error().message);
  }
  const std::string text = write_journal_text(records);
  if (foundation::Status written = foundation::write_file_atomically(path, text); !written) {
    return journal_failure(EffectJournalErrorKind::io, written.error().message);
  }
  return text.size();
}

}  // namespace vask::execution::idempotency
