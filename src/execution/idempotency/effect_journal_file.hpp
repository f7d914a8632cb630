// The journal file on disk: where it lives under the data root, its exact text (pretty JSON with
// a two-space indent and a final line feed) and the one durable way it is replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

#include "execution/idempotency/effect_journal_error.hpp"
#include "execution/idempotency/effect_journal_record.hpp"

namespace vask::execution::idempotency {

inline constexpr std::uint16_t kEffectJournalSchemaVersion = 2;
// The largest journal text read whole. A compacted journal stays far below it; a larger file (left
// before reads kept their text out of the journal) is read record by record (read_journal_stream).
inline constexpr std::size_t kMaxEffectJournalBytes = std::size_t{32} * 1024 * 1024;

// <data_root>/execution/effect-journal-v1.json
std::filesystem::path effect_journal_path(const std::filesystem::path& data_root);

// The file text of `records` at schema version 2:
//   {
//     "schemaVersion": 2,
//     "records": {
//       "<key>": {
//         "effectDigest": ..., "expectationDigest": ... (left out when absent),
//         "idempotencyKey": ..., "state": ..., "receipt": null or the receipt's members
//       }
//     }
//   }
// one member per line, two spaces per level, records in key order, one line feed at the end.
std::string write_journal_text(const EffectJournalRecords& records);

// The bytes `record` takes in write_journal_text under `key`, its member line and line feeds
// included (give or take the comma).
std::size_t record_text_bytes(std::string_view key, const EffectJournalRecord& record);

// Reads a journal file's text. "schemaVersion" (1 or 2) and "records" are required; unknown
// members are ignored at the top and in records; a key repeated inside "records" keeps its last
// record. The reader's duplicate policy holds for the whole text, so a member repeated inside a
// record keeps its last value too. Nothing else is checked (not that a record's "idempotencyKey"
// equals its key, nor the digests' form).
// Errors: decode (the reader's text; an empty text and a text over kMaxEffectJournalBytes are
// ones), unsupported_schema (any other version).
JournalResult<EffectJournalRecords> read_journal_text(std::string_view text);

// Receives the records of read_journal_stream one at a time, in file order.
using JournalRecordSink = std::function<void(std::string key, EffectJournalRecord record)>;

// Reads a journal text from `in` as read_journal_text does, but hands each record of "records" to
// `take` as soon as it has been read and keeps nothing of it, so that a file of any size is read
// in the memory of its largest record. A key given twice is handed over twice, the last one last.
// Records handed over before an error are not taken back: the caller drops them on an error.
// Errors: decode ("invalid JSON at byte N" for text that is not JSON, nesting deeper than 128, or
// the record reader's text), unsupported_schema; io when `in` fails.
JournalStatus read_journal_stream(std::istream& in, const JournalRecordSink& take);

// Replaces the file at `path` with write_journal_text(records): the parent folder is created 0700
// if missing, the file is written 0600 through a temporary file in the same folder that is synced
// and renamed over it, and the folder is synced after the rename. The file is always either the
// old one or the whole new one. Answers the bytes written.
// Errors: missing_parent when `path` has no parent folder; io for any folder or file failure.
JournalResult<std::size_t> persist(const std::filesystem::path& path,
                                   const EffectJournalRecords& records);

}  // namespace vask::execution::idempotency
