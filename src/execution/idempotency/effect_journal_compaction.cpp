#include "execution/idempotency/effect_journal_compaction.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "execution/idempotency/effect_journal_file.hpp"

namespace vask::execution::idempotency {
namespace {

struct UnjournaledMember {
  std::string_view capability_id;
  std::string_view member;  // of the receipt's native result
};

constexpr auto kUnjournaledMembers = std::to_array<UnjournaledMember>({{"files.read", "text"}});

struct SettledRecord {
  std::uint64_t finished_at_unix_ms = 0;
  std::string key;
  std::size_t bytes = 0;
};

}  // namespace

bool is_settled(const EffectJournalRecord& record) {
  return record.state == EffectJournalState::verified ||
         record.state == EffectJournalState::failed;
}

bool drop_unjournaled_results(EffectJournalRecord& record) {
  if (!record.receipt || !record.receipt->native_result ||
      !record.receipt->native_result->is_object()) {
    return false;
  }
  bool dropped = false;
  for (const UnjournaledMember& unjournaled : kUnjournaledMembers) {
    if (record.receipt->capability_id == unjournaled.capability_id) {
      dropped = record.receipt->native_result->erase(std::string(unjournaled.member)) > 0 ||
                dropped;
    }
  }
  return dropped;
}

std::size_t drop_oldest_settled(EffectJournalRecords& records, std::size_t budget_bytes) {
  std::vector<SettledRecord> settled;
  for (const auto& [key, record] : records) {
    if (!is_settled(record)) continue;
    settled.push_back({record.receipt ? record.receipt->finished_at_unix_ms : 0, key,
                       record_text_bytes(key, record)});
  }
  std::sort(settled.begin(), settled.end(), [](const SettledRecord& a, const SettledRecord& b) {
    if (a.finished_at_unix_ms != b.finished_at_unix_ms) {
      return a.finished_at_unix_ms > b.finished_at_unix_ms;
    }
    return a.key > b.key;
  });

  // The newest records that fit stay; the first that does not, and every older one, go.
  std::size_t kept_bytes = 0;
  std::size_t kept = 0;
  while (kept < settled.size() && kept_bytes + settled[kept].bytes <= budget_bytes) {
    kept_bytes += settled[kept].bytes;
    ++kept;
  }
  for (std::size_t i = kept; i < settled.size(); ++i) records.erase(settled[i].key);
  return settled.size() - kept;
}

}  // namespace vask::execution::idempotency
