// The durable effect journal: binds each idempotency key to one effect and records where that
// effect stands, so that a capability runs at most once per key across crashes and restarts.
// Every change is written to the journal file before the operation reports success. One instance
// at a time writes a journal file, in this process or any other. The file stays bounded: it keeps
// no file read's text (the read leaves it out of its receipt; opening drops it from older files),
// and settled records are let go of, oldest first, once it grows past a mark
// (effect_journal_compaction.hpp). A key whose record was let go of counts as new.
//
// Thread safety: all operations may be called from any thread. One lock guards the records; it is
// held only inside reserve, transition, migrate_verified_binding, lookup and release_reservation
// (from the lookup of the key to the end of the file write), never while an executor or verifier
// runs. A lock broken by an exception makes every later operation fail with `poisoned`.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "execution/idempotency/effect_journal_error.hpp"
#include "execution/idempotency/effect_journal_lock.hpp"
#include "execution/idempotency/effect_journal_record.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "foundation/guarded_mutex.hpp"

namespace vask::execution::idempotency {

// The answers of reserve. "Same effect" below means the record's effect digest equals the given
// one and its expectation digest is present and equals the given one, byte for byte.

// No record: a reserved record was created and written. The caller owns the execution.
struct ReserveNew {};
// A failed record of the same effect was reset to reserved (receipt dropped) and written. The
// caller owns the execution.
struct ReserveRetry {};
// The same effect is reserved or executed, reserved by this journal instance: its execution is
// running in this process.
struct ReserveInFlight {};
// The same effect is reserved or executed, but not reserved by this journal instance: the record
// was left by a process that ended (or by another instance) and nobody is running it here. Its
// outcome is unknown; the caller reconciles it or asks for review, never reports it in flight.
// Nothing was changed.
struct ReserveAbandoned {
  EffectJournalState state = EffectJournalState::reserved;  // reserved or executed
};
// The same effect is verified; `receipt` is a copy of the stored receipt to replay.
struct ReserveVerified {
  receipts::NativeReceipt receipt;
};
// The same effect has an unknown outcome (with a copy of its receipt, or none), or is verified
// without a receipt (none).
struct ReserveUnknown {
  std::optional<receipts::NativeReceipt> receipt;
};
// The key holds a verified, receipted effect under other digests (and its "idempotencyKey" is
// the key); copies of that record's digests and receipt. The caller may re-bind it with
// migrate_verified_binding.
struct VerifiedBindingConflict {
  std::string effect_digest;
  receipts::NativeReceipt receipt;
  std::optional<std::string> expectation_digest;
};
// The key is bound to a different effect. Nothing was changed.
struct ReserveConflict {};

using ReserveOutcome =
    std::variant<ReserveNew, ReserveRetry, ReserveInFlight, ReserveAbandoned, ReserveVerified,
                 ReserveUnknown, VerifiedBindingConflict, ReserveConflict>;

class DurableEffectJournal {
 public:
  // Opens the journal file at `path` (see effect_journal_path) as its one writer: the instance
  // holds the journal's lock (EffectJournalLock) until it is destroyed, and reads the file under
  // it. A missing file gives an empty journal; only the folder is created when missing. Every
  // record read counts as not reserved by this instance. A version 1 file is held as read and
  // stored as version 2 at the next write. A file larger than kMaxEffectJournalBytes is read
  // record by record. A file holding file texts in its receipts, or larger than
  // kCompactJournalAboveBytes, is compacted and written back at once; when that write fails the
  // journal still opens, compacted in memory, and the next change writes it.
  // Errors: in_use while another instance, in this process or another, has the journal open;
  // missing_parent and io from the lock; io when the path cannot be read (a folder, no
  // permission); decode and unsupported_schema as read_journal_text.
  static JournalResult<std::unique_ptr<DurableEffectJournal>> open(std::filesystem::path path);

  DurableEffectJournal(const DurableEffectJournal&) = delete;
  DurableEffectJournal& operator=(const DurableEffectJournal&) = delete;

  // Claims `idempotency_key` for the effect (`effect_digest`, `expectation_digest`); see the
  // outcome types above. Only ReserveNew and ReserveRetry change the journal, and they are
  // answered only after the file was written. A failed write undoes the change in memory (the
  // new record is removed, the failed record restored) and returns the error: nothing ran. (When
  // only the folder sync after the rename failed, the file may hold the change; a later process
  // then finds that record abandoned.)
  // Errors: poisoned; missing_parent or io from the write.
  JournalResult<ReserveOutcome> reserve(std::string_view idempotency_key,
                                        std::string_view effect_digest,
                                        std::string_view expectation_digest);

  // Sets the record's state to `state` and its receipt to `receipt` (none clears it), then writes
  // the file. Any state may follow any other; callers keep the lifecycle's order. A failed write
  // keeps the change in memory, so memory is ahead of the file until the next successful write.
  // Errors: missing_reservation (no record for the key; nothing written), poisoned, io.
  JournalStatus transition(std::string_view idempotency_key, EffectJournalState state,
                           std::optional<receipts::NativeReceipt> receipt);

  // Re-binds a verified record to new digests and a new receipt after its legacy receipt was
  // migrated. First, without the lock, the new receipt must have status success, effect digest
  // `new_effect_digest`, expectation digest `new_expectation_digest` and pass
  // validate_semantic_integrity against it; otherwise invalid_verified_migration_receipt.
  // Answers false, changing nothing, unless the record exists, carries the key, is verified, has
  // the previous effect and expectation digests (both absent or equal) and holds a receipt equal
  // to `previous_receipt`. Answers true once the re-bound record is written; a failed write
  // leaves memory unchanged and returns the error.
  // Errors: invalid_verified_migration_receipt, poisoned, missing_parent, io.
  JournalResult<bool> migrate_verified_binding(
      std::string_view idempotency_key, std::string_view previous_effect_digest,
      const std::optional<std::string>& previous_expectation_digest,
      const receipts::NativeReceipt& previous_receipt, std::string new_effect_digest,
      std::string new_expectation_digest, receipts::NativeReceipt new_receipt);

  // A copy of the record of `idempotency_key`, or none. Errors: poisoned.
  JournalResult<std::optional<EffectJournalRecord>> lookup(std::string_view idempotency_key);

  // Ends this instance's own reservation of `idempotency_key` (made by ReserveNew or
  // ReserveRetry): a record still reserved or executed answers ReserveAbandoned from now on,
  // never ReserveInFlight. Call it when the call that reserved the key ends, however it ends.
  // Writes nothing; does nothing when the lock is poisoned.
  void release_reservation(std::string_view idempotency_key) noexcept;

  const std::filesystem::path& path() const { return path_; }

 private:
  struct State {
    EffectJournalRecords records;
    // Keys whose current reservation was made by this instance (ReserveNew or ReserveRetry).
    std::set<std::string, std::less<>> reserved_here;
    std::size_t file_bytes = 0;  // the size of the journal text last read or written
  };

  DurableEffectJournal(std::filesystem::path path, EffectJournalLock lock,
                       EffectJournalRecords records, std::size_t file_bytes);

  // Drops the oldest settled records of `records` when the file has grown past the mark, then
  // persists them and notes the new size in `file_bytes`. Requires: the state lock is held.
  JournalStatus write(EffectJournalRecords& records, std::size_t& file_bytes) const;

  const std::filesystem::path path_;
  EffectJournalLock lock_;
  foundation::GuardedMutex<State> state_;
};

}  // namespace vask::execution::idempotency
