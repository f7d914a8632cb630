// The idempotency keys that a call of this process is working on right now (running, recording
// or reconciling their effect), so that a second call with the same key is refused as in flight
// instead of racing the first.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "execution/idempotency/durable_effect_journal.hpp"

namespace vask::execution::direct {

class KeyClaims {
 public:
  // Claims on the keys of `journal`, which must outlive this table.
  explicit KeyClaims(idempotency::DurableEffectJournal& journal) : journal_(journal) {}

  // A claim on one key, released when destroyed, on every path (an exception escaping the call
  // included). Releasing also ends the journal's own reservation of the key, so that a record
  // the call could not settle answers as abandoned, never as in flight for the rest of the
  // process. Move-only.
  class Claim {
   public:
    Claim(Claim&& other) noexcept;
    Claim& operator=(Claim&&) = delete;
    Claim(const Claim&) = delete;
    ~Claim();

   private:
    friend class KeyClaims;
    Claim(KeyClaims* owner, std::string key) : owner_(owner), key_(std::move(key)) {}
    KeyClaims* owner_;
    std::string key_;
  };

  // Locks the table; reserve in the journal and claim while holding it, so that no call sees a
  // record between its reservation and its claim.
  std::unique_lock<std::mutex> hold() { return std::unique_lock(mutex_); }

  // Requires: hold()'s lock.
  bool held(std::string_view key) const { return keys_.find(key) != keys_.end(); }

  // Claims `key`. Requires: hold()'s lock and !held(key).
  Claim claim(std::string key);

 private:
  void release(const std::string& key) noexcept;

  idempotency::DurableEffectJournal& journal_;
  std::mutex mutex_;
  std::set<std::string, std::less<>> keys_;
};

}  // namespace vask::execution::direct
