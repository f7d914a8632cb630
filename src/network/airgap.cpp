#include "network/airgap.hpp"

namespace vask::network::airgap {

std::atomic<bool> AIR_GAP_MODE{false};
std::atomic<std::uint64_t> ACTIVE_EGRESS{0};
std::condition_variable EGRESS_DRAINED;
std::mutex EGRESS_DRAIN_LOCK;

namespace {

foundation::Error air_gap_refusal() { return {kAirGapRefusalCode, kAirGapRefusalMessage}; }

// Signalling under the drain lock means activate() cannot miss the wake-up between its check of
// the count and its wait.
void give_back_one() {
  if (ACTIVE_EGRESS.fetch_sub(1) == 1) {
    std::lock_guard<std::mutex> lock(EGRESS_DRAIN_LOCK);
    EGRESS_DRAINED.notify_all();
  }
}

}  // namespace

void activate() {
  AIR_GAP_MODE.store(true);
  std::unique_lock<std::mutex> lock(EGRESS_DRAIN_LOCK);
  EGRESS_DRAINED.wait(lock, [] { return ACTIVE_EGRESS.load() == 0; });
}

void deactivate() { AIR_GAP_MODE.store(false); }

bool air_gap_mode_active() { return AIR_GAP_MODE.load(); }

foundation::Result<EgressPermit> EgressPermit::try_acquire() {
  if (AIR_GAP_MODE.load()) {
    return std::unexpected(air_gap_refusal());
  }
  ACTIVE_EGRESS.fetch_add(1);
  if (AIR_GAP_MODE.load()) {
    give_back_one();
    return std::unexpected(air_gap_refusal());
  }
  return EgressPermit();
}

EgressPermit::EgressPermit(EgressPermit&& other) noexcept : held_(other.held_) { other.held_ = false; }

EgressPermit& EgressPermit::operator=(EgressPermit&& other) noexcept {
  if (this != &other) {
    release();
    held_ = other.held_;
    other.held_ = false;
  }
  return *this;
}

EgressPermit::~EgressPermit() { release(); }

void EgressPermit::release() {
  if (held_) {
    held_ = false;
    give_back_one();
  }
}

}  // namespace vask::network::airgap
