// The process-wide air-gap switch and the egress gate every outbound network operation passes.
// While air-gap mode is on no new operation is admitted; activate() returns only once every
// operation admitted before it has finished.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "foundation/error.hpp"

namespace vask::network::airgap {

inline constexpr const char* kAirGapRefusalCode = "air_gap_mode_active";
inline constexpr const char* kAirGapRefusalMessage =
    "Air-Gap Mode is active. VASK blocked this outbound network operation.";

// True while air-gap mode is on. Network users only read it; activate() raises it and
// deactivate() lowers it. All accesses are sequentially consistent: with weaker ordering an
// operation could pass the gate after activate() saw a zero count.
extern std::atomic<bool> AIR_GAP_MODE;
// Number of admitted outbound operations still in flight.
extern std::atomic<std::uint64_t> ACTIVE_EGRESS;
// Notified, with EGRESS_DRAIN_LOCK held, whenever ACTIVE_EGRESS drops to zero.
extern std::condition_variable EGRESS_DRAINED;
extern std::mutex EGRESS_DRAIN_LOCK;

// Raises the flag, then blocks until no admitted operation is in flight. Cannot fail.
// Requires: not called on the main thread or a task-pool worker (it may wait long).
void activate();

// Lowers the flag. Only the air-gap setting command calls it, after storing the setting.
void deactivate();

// True while air-gap mode is on.
bool air_gap_mode_active();

// One admitted outbound operation. Holding the permit keeps activate() waiting; releasing it (by
// destruction or release()) on every path lets activate() return.
class EgressPermit {
 public:
  // Admits one operation, or refuses with "air_gap_mode_active" while air-gap mode is on.
  static foundation::Result<EgressPermit> try_acquire();

  EgressPermit(EgressPermit&& other) noexcept;
  EgressPermit& operator=(EgressPermit&& other) noexcept;
  EgressPermit(const EgressPermit&) = delete;
  EgressPermit& operator=(const EgressPermit&) = delete;
  ~EgressPermit();

  // Gives the permit back early; later calls do nothing.
  void release();

 private:
  EgressPermit() = default;
  bool held_ = true;
};

}  // namespace vask::network::airgap
