// The sanitised summary of the database that `--dump-db` prints: the schema row, row counts of the
// main tables and the most recent chats, trusted-fact sets and journaled mutations reduced to
// digests, counts, kinds and times. No title, text, value, result or id appears in clear.
#pragma once

#include <expected>
#include <functional>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "launch/database_dump.hpp"

namespace vask::data::store {

// Reduces one stored trusted-fact set (its JSON text and its stored digest) to its summary after
// proving the digest; an error ends the dump. Supplied by the trusted-facts code.
using FactSetSummarizer =
    std::function<std::expected<launch::SanitizedFactSetSummary, NativeDataError>(
        std::string_view fact_set_json, std::string_view fact_set_digest)>;

// Gathers the summary from an opened store on one connection, without a lock or transaction, and
// returns what launch::finish_database_dump makes of it (database present, schema version known).
// Session and operation ids appear only as the SHA-256 of their bytes. Only reads.
// Errors: the connection's error; "data_storage_failed" for a missing schema row, a failed
// statement or a value that does not convert; the summarizer's error for a fact set. Without a
// summarizer, a stored fact set is "data_storage_failed". No partial dump is returned.
std::expected<launch::DatabaseDiagnosticDump, NativeDataError> sanitized_diagnostic_dump(
    const DataStore& store, const FactSetSummarizer& summarize_fact_set);

}  // namespace vask::data::store
