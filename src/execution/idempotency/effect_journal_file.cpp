#include "execution/idempotency/effect_journal_file.hpp"

#include <utility>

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

JournalResult<EffectJournalRecords> read_journal_text(std::string_view text) {
  foundation::JsonReadLimits limits;
  limits.max_bytes = kMaxEffectJournalBytes;
  limits.duplicate_keys = foundation::DuplicateKeys::last_wins;
  foundation::Result<Json> json = foundation::read_json(text, limits);
  if (!json) return decode_failure(json.error());

  foundation::Result<JournalFile> file = foundation::read_json_value<JournalFile>(*json);
  if (!file) return decode_failure(file.error());
  if (file->schema_version != 1 && file->schema_version != 2) {
    return std::unexpected(
        EffectJournalError{EffectJournalErrorKind::unsupported_schema, {}, file->schema_version});
  }
  if (!file->records.is_object()) {
    return decode_failure(foundation::record_errors::invalid_type(file->records, "a map").error());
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

JournalStatus persist(const std::filesystem::path& path, const EffectJournalRecords& records) {
  const std::filesystem::path folder = path.parent_path();
  if (folder.empty()) return journal_failure(EffectJournalErrorKind::missing_parent);
  if (foundation::Status made = foundation::ensure_private_directory(folder); !made) {
    return journal_failure(EffectJournalErrorKind::io, made.error().message);
  }
  if (foundation::Status written =
          foundation::write_file_atomically(path, write_journal_text(records));
      !written) {
    return journal_failure(EffectJournalErrorKind::io, written.error().message);
  }
  return {};
}

}  // namespace vask::execution::idempotency
