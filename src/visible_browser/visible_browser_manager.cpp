#include "visible_browser/visible_browser_manager.hpp"

#include <limits>
#include <string>
#include <utility>

#include "network/airgap.hpp"
#include "network_destination/destination_guard.hpp"
#include "visible_browser/visible_browser_page_host.hpp"

namespace vask::visible_browser {

namespace {

constexpr std::size_t kMaxTurnIdBytes = 256;

VisibleBrowserFailure state_unavailable() {
  return {kVisibleBrowserStateUnavailable, std::string(kVisibleBrowserStateUnavailableMessage),
          true};
}

bool is_control(unsigned char byte, unsigned char next) {
  // C0 controls and DEL; C1 controls U+0080..U+009F are the UTF-8 pairs C2 80..C2 9F.
  return byte < 0x20 || byte == 0x7f || (byte == 0xc2 && next >= 0x80 && next <= 0x9f);
}

bool exact_turn_id(std::string_view id) {
  if (id.size() > kMaxTurnIdBytes) return false;
  bool blank = true;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const auto byte = static_cast<unsigned char>(id[i]);
    const auto next = i + 1 < id.size() ? static_cast<unsigned char>(id[i + 1]) : 0;
    if (is_control(byte, next)) return false;
    if (byte != ' ') blank = false;
  }
  return !blank;
}

// The guard's codes as the static texts a failure carries.
std::string_view guard_code(std::string_view code) {
  using namespace network_destination;
  if (code == kDestinationChanged) return kDestinationChanged;
  if (code == kDestinationInvalid) return kDestinationInvalid;
  return kDestinationBlocked;
}

}  // namespace

std::uint64_t next_generation(std::uint64_t generation) {
  return generation == std::numeric_limits<std::uint64_t>::max() ? 1 : generation + 1;
}

VisibleBrowserManager::VisibleBrowserManager(network_destination::HostResolver resolver)
    : state_(std::make_shared<foundation::GuardedMutex<VisibleBrowserState>>()),
      resolver_(std::move(resolver)) {}

std::expected<VisibleBrowserSession, VisibleBrowserFailure> VisibleBrowserManager::open(
    const desktop::AppHandle& app, std::string_view url, std::string_view origin_turn_id) const {
  auto permit = network::airgap::EgressPermit::try_acquire();
  if (!permit) {
    return std::unexpected(VisibleBrowserFailure{network::airgap::kAirGapRefusalCode,
                                                 network::airgap::kAirGapRefusalMessage, false});
  }
  if (!exact_turn_id(origin_turn_id)) {
    return std::unexpected(VisibleBrowserFailure{
        kVisibleBrowserTurnInvalid, std::string(kVisibleBrowserTurnInvalidMessage), false});
  }
  network_destination::ResolutionOptions options;
  options.resolver = resolver_;
  auto destination = network_destination::resolve_public_https_blocking(url, options);
  if (destination) {
    destination = network_destination::revalidate_public_https_blocking(*destination, options);
  }
  if (!destination) {
    return std::unexpected(VisibleBrowserFailure{guard_code(destination.error().code),
                                                 destination.error().message, false});
  }
  const std::shared_ptr<VisibleBrowserPageHost> host = app.state<VisibleBrowserPageHost>();
  if (!host) {
    return std::unexpected(VisibleBrowserFailure{
        kVisibleBrowserOpenFailed, std::string(kVisibleBrowserOpenFailedMessage), false});
  }

  std::uint64_t generation = 0;
  {
    auto state = state_->lock();
    if (!state) return std::unexpected(state_unavailable());
    generation = next_generation((*state)->current_generation);
    (*state)->current_generation = generation;
    (*state)->session.reset();
  }
  if (auto shown = host->show_page(destination->canonical_url); !shown) {
    return std::unexpected(shown.error());
  }

  VisibleBrowserSession session{destination->canonical_url, destination->canonical_origin,
                                destination->destination_binding, generation,
                                std::string(origin_turn_id)};
  auto state = state_->lock();
  if (!state) return std::unexpected(state_unavailable());
  if ((*state)->current_generation != generation) {
    host->close_page();
    return std::unexpected(
        VisibleBrowserFailure{kVisibleBrowserGenerationChanged,
                              std::string(kVisibleBrowserGenerationChangedMessage), true});
  }
  (*state)->session = session;
  return session;
}

std::expected<void, VisibleBrowserFailure> VisibleBrowserManager::close_for_air_gap(
    const desktop::AppHandle& app) const {
  auto state = state_->lock();
  if (!state) return std::unexpected(state_unavailable());
  if (const auto host = app.state<VisibleBrowserPageHost>()) host->close_page();
  (*state)->session.reset();
  (*state)->current_generation = next_generation((*state)->current_generation);
  return {};
}

bool VisibleBrowserManager::generation_is_current(std::uint64_t generation) const {
  auto state = state_->lock();
  return state && (*state)->current_generation == generation;
}

std::optional<VisibleBrowserSession> VisibleBrowserManager::current_session() const {
  auto state = state_->lock();
  if (!state) return std::nullopt;
  return (*state)->session;
}

}  // namespace vask::visible_browser
