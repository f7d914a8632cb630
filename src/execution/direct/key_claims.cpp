#include "execution/direct/internal/key_claims.hpp"

#include <utility>

namespace vask::execution::direct {

KeyClaims::Claim::Claim(Claim&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), key_(std::move(other.key_)) {}

KeyClaims::Claim::~Claim() {
  if (owner_ != nullptr) owner_->release(key_);
}

KeyClaims::Claim KeyClaims::claim(std::string key) {
  keys_.insert(key);
  return Claim(this, std::move(key));
}

void KeyClaims::release(const std::string& key) noexcept {
  std::lock_guard lock(mutex_);
  journal_.release_reservation(key);
  keys_.erase(key);
}

}  // namespace vask::execution::direct
