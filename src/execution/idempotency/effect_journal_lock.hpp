// The one writer of a journal file: an exclusive advisory lock (flock) on the journal's folder,
// held while the lock lives. A second writer, in this process or another, is refused instead of
// answering from a copy of the records that the first one keeps changing.
#pragma once

#include <filesystem>

#include "execution/idempotency/effect_journal_error.hpp"
#include "foundation/unique_fd.hpp"

namespace vask::execution::idempotency {

class EffectJournalLock {
 public:
  // Locks the folder of the journal at `journal_path`. A missing folder is created 0700 and its
  // parent synced, so that the folder survives a crash; nothing else is created.
  // Errors: missing_parent when the path has no folder; io when the folder cannot be created,
  // opened or synced; in_use, carrying the journal path, while another writer holds the lock
  // (then nothing is created or changed).
  static JournalResult<EffectJournalLock> acquire(const std::filesystem::path& journal_path);

 private:
  explicit EffectJournalLock(foundation::UniqueFd folder) : folder_(std::move(folder)) {}

  foundation::UniqueFd folder_;  // closing it releases the lock
};

}  // namespace vask::execution::idempotency
