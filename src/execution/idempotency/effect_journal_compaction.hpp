// What keeps the effect journal file bounded: results it never keeps whole, and the settled records
// it lets go of, oldest first, once the file has grown past a mark. A record that is not settled
// (reserved, executed, unknown_outcome) is never dropped, so no effect that may still be running or
// that awaits reconciliation is forgotten.
#pragma once

#include <cstddef>

#include "execution/idempotency/effect_journal_record.hpp"

namespace vask::execution::idempotency {

// Once a written journal text is larger than this, the next write first drops settled records,
// oldest first, until the settled ones take at most kSettledRecordBudgetBytes. The gap between the
// two keeps compaction rare; the budget keeps thousands of recent receipts for replays.
inline constexpr std::size_t kCompactJournalAboveBytes = std::size_t{16} * 1024 * 1024;
inline constexpr std::size_t kSettledRecordBudgetBytes = std::size_t{8} * 1024 * 1024;

// Verified or failed: the effect is known to have happened or not, and only a replay or a retry
// can follow.
bool is_settled(const EffectJournalRecord& record);

// Removes from the record's receipt what the journal never keeps: a file read's text, which the
// read hands to its caller in memory while its receipt keeps the text's digest, byte count and cut
// flag. Journals written before reads left it out still hold it. Answers whether it removed any.
bool drop_unjournaled_results(EffectJournalRecord& record);

// Drops settled records, oldest first (by their receipt's finish time; a record without a receipt
// counts as oldest; ties by key), until those left take at most `budget_bytes` of journal text
// (record_text_bytes). Answers how many were dropped.
std::size_t drop_oldest_settled(EffectJournalRecords& records, std::size_t budget_bytes);

}  // namespace vask::execution::idempotency
