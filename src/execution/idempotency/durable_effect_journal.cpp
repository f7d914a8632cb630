#include "execution/idempotency/durable_effect_journal.hpp"

#include <fstream>
#include <utility>

#include "execution/idempotency/effect_journal_compaction.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "execution/postconditions/receipt_integrity.hpp"
#include "foundation/private_files.hpp"

namespace vask::execution::idempotency {
namespace {

using receipts::NativeReceipt;

std::unexpected<EffectJournalError> poisoned() {
  return journal_failure(EffectJournalErrorKind::poisoned);
}

bool same_effect(const EffectJournalRecord& record, std::string_view effect_digest,
                 std::string_view expectation_digest) {
  return record.effect_digest == effect_digest && record.expectation_digest &&
         *record.expectation_digest == expectation_digest;
}

bool valid_migration_receipt(const NativeReceipt& receipt, std::string_view effect_digest,
                             std::string_view expectation_digest) {
  return receipt.status == receipts::NativeReceiptStatus::success &&
         receipt.effect_digest == effect_digest && receipt.expectation_digest &&
         *receipt.expectation_digest == expectation_digest &&
         postconditions::validate_semantic_integrity(receipt, expectation_digest).has_value();
}

struct LoadedJournal {
  EffectJournalRecords records;
  std::size_t file_bytes = 0;
  bool results_dropped = false;  // drop_unjournaled_results removed something
};

// The records of the file at `path` (none when it is missing), without the results the journal
// never keeps. A file too large to read whole is read record by record.
JournalResult<LoadedJournal> load_journal(const std::filesystem::path& path) {
  LoadedJournal loaded;
  const auto keep = [&loaded](std::string key, EffectJournalRecord record) {
    loaded.results_dropped = drop_unjournaled_results(record) || loaded.results_dropped;
    loaded.records.insert_or_assign(std::move(key), std::move(record));
  };
  foundation::Result<std::string> text =
      foundation::read_file_bounded(path, kMaxEffectJournalBytes);
  if (text) {
    JournalResult<EffectJournalRecords> read = read_journal_text(*text);
    if (!read) return std::unexpected(std::move(read.error()));
    for (auto& [key, record] : *read) keep(key, std::move(record));
    loaded.file_bytes = text->size();
    return loaded;
  }
  if (text.error().code == foundation::kFileNotFound) return loaded;
  if (text.error().code != foundation::kFileTooLarge) {
    return journal_failure(EffectJournalErrorKind::io, text.error().message);
  }

  std::ifstream in(path, std::ios::binary);
  if (!in) return journal_failure(EffectJournalErrorKind::io, "could not open " + path.string());
  if (JournalStatus read = read_journal_stream(in, keep); !read) {
    return std::unexpected(std::move(read.error()));
  }
  std::error_code size_error;
  loaded.file_bytes = static_cast<std::size_t>(std::filesystem::file_size(path, size_error));
  return loaded;
}

}  // namespace

DurableEffectJournal::DurableEffectJournal(std::filesystem::path path, EffectJournalLock lock,
                                           EffectJournalRecords records, std::size_t file_bytes)
    : path_(std::move(path)),
      lock_(std::move(lock)),
      state_(State{std::move(records), {}, file_bytes}) {}

JournalResult<std::unique_ptr<DurableEffectJournal>> DurableEffectJournal::open(
    std::filesystem::path path) {
  JournalResult<EffectJournalLock> lock = EffectJournalLock::acquire(path);
  if (!lock) return std::unexpected(std::move(lock.error()));
  JournalResult<LoadedJournal> loaded = load_journal(path);
  if (!loaded) return std::unexpected(std::move(loaded.error()));

  bool compacted = loaded->results_dropped;
  if (loaded->file_bytes > kCompactJournalAboveBytes) {
    compacted = drop_oldest_settled(loaded->records, kSettledRecordBudgetBytes) > 0 || compacted;
  }
  if (compacted) {
    if (JournalResult<std::size_t> written = persist(path, loaded->records)) {
      loaded->file_bytes = *written;
    }
  }
  return std::unique_ptr<DurableEffectJournal>(new DurableEffectJournal(
      std::move(path), std::move(*lock), std::move(loaded->records), loaded->file_bytes));
}

JournalStatus DurableEffectJournal::write(EffectJournalRecords& records,
                                          std::size_t& file_bytes) const {
  if (file_bytes > kCompactJournalAboveBytes) {
    drop_oldest_settled(records, kSettledRecordBudgetBytes);
  }
  JournalResult<std::size_t> written = persist(path_, records);
  if (!written) return std::unexpected(std::move(written.error()));
  file_bytes = *written;
  return {};
}

JournalResult<ReserveOutcome> DurableEffectJournal::reserve(std::string_view idempotency_key,
                                                            std::string_view effect_digest,
                                                            std::string_view expectation_digest) {
  auto guard = state_.lock();
  if (!guard) return poisoned();
  State& state = **guard;

  const auto found = state.records.find(idempotency_key);
  if (found == state.records.end()) {
    const auto [inserted, _] = state.records.emplace(
        std::string(idempotency_key),
        EffectJournalRecord{std::string(effect_digest), std::string(expectation_digest),
                            std::string(idempotency_key), EffectJournalState::reserved,
                            std::nullopt});
    if (JournalStatus written = write(state.records, state.file_bytes); !written) {
      state.records.erase(inserted);
      return std::unexpected(std::move(written.error()));
    }
    state.reserved_here.emplace(idempotency_key);
    return ReserveNew{};
  }

  EffectJournalRecord& record = found->second;
  if (!same_effect(record, effect_digest, expectation_digest)) {
    if (record.state == EffectJournalState::verified && record.idempotency_key == idempotency_key &&
        record.receipt) {
      return VerifiedBindingConflict{record.effect_digest, *record.receipt,
                                     record.expectation_digest};
    }
    return ReserveConflict{};
  }

  switch (record.state) {
    case EffectJournalState::reserved:
    case EffectJournalState::executed:
      if (state.reserved_here.contains(idempotency_key)) return ReserveInFlight{};
      return ReserveAbandoned{record.state};
    case EffectJournalState::verified:
      if (record.receipt) return ReserveVerified{*record.receipt};
      return ReserveUnknown{std::nullopt};
    case EffectJournalState::unknown_outcome:
      return ReserveUnknown{record.receipt};
    case EffectJournalState::failed:
      break;
  }

  std::optional<NativeReceipt> failed_receipt = std::move(record.receipt);
  record.state = EffectJournalState::reserved;
  record.receipt.reset();
  if (JournalStatus written = write(state.records, state.file_bytes); !written) {
    record.state = EffectJournalState::failed;
    record.receipt = std::move(failed_receipt);
    return std::unexpected(std::move(written.error()));
  }
  state.reserved_here.emplace(idempotency_key);
  return ReserveRetry{};
}

JournalStatus DurableEffectJournal::transition(std::string_view idempotency_key,
                                               EffectJournalState new_state,
                                               std::optional<NativeReceipt> receipt) {
  auto guard = state_.lock();
  if (!guard) return poisoned();
  State& state = **guard;

  const auto found = state.records.find(idempotency_key);
  if (found == state.records.end()) {
    return journal_failure(EffectJournalErrorKind::missing_reservation,
                           std::string(idempotency_key));
  }
  found->second.state = new_state;
  found->second.receipt = std::move(receipt);
  return write(state.records, state.file_bytes);
}

JournalResult<bool> DurableEffectJournal::migrate_verified_binding(
    std::string_view idempotency_key, std::string_view previous_effect_digest,
    const std::optional<std::string>& previous_expectation_digest,
    const NativeReceipt& previous_receipt, std::string new_effect_digest,
    std::string new_expectation_digest, NativeReceipt new_receipt) {
  if (!valid_migration_receipt(new_receipt, new_effect_digest, new_expectation_digest)) {
    return journal_failure(EffectJournalErrorKind::invalid_verified_migration_receipt);
  }

  auto guard = state_.lock();
  if (!guard) return poisoned();
  State& state = **guard;

  const auto found = state.records.find(idempotency_key);
  if (found == state.records.end()) return false;
  const EffectJournalRecord& record = found->second;
  if (record.idempotency_key != idempotency_key || record.state != EffectJournalState::verified ||
      record.effect_digest != previous_effect_digest ||
      record.expectation_digest != previous_expectation_digest || !record.receipt ||
      !(*record.receipt == previous_receipt)) {
    return false;
  }

  EffectJournalRecords rebound = state.records;
  EffectJournalRecord& changed = rebound.find(idempotency_key)->second;
  changed.effect_digest = std::move(new_effect_digest);
  changed.expectation_digest = std::move(new_expectation_digest);
  changed.receipt = std::move(new_receipt);
  std::size_t file_bytes = state.file_bytes;
  if (JournalStatus written = write(rebound, file_bytes); !written) {
    return std::unexpected(std::move(written.error()));
  }
  state.records = std::move(rebound);
  state.file_bytes = file_bytes;
  return true;
}

JournalResult<std::optional<EffectJournalRecord>> DurableEffectJournal::lookup(
    std::string_view idempotency_key) {
  auto guard = state_.lock();
  if (!guard) return poisoned();
  const EffectJournalRecords& records = (*guard)->records;
  const auto found = records.find(idempotency_key);
  if (found == records.end()) return std::optional<EffectJournalRecord>();
  return std::optional<EffectJournalRecord>(found->second);
}

void DurableEffectJournal::release_reservation(std::string_view idempotency_key) noexcept {
  auto guard = state_.lock();
  if (!guard) return;
  std::set<std::string, std::less<>>& reserved_here = (*guard)->reserved_here;
  if (const auto found = reserved_here.find(idempotency_key); found != reserved_here.end()) {
    reserved_here.erase(found);
  }
}

}  // namespace vask::execution::idempotency
