#include "single_instance/single_instance.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "foundation/unique_fd.hpp"
#include "support/temp_dir.hpp"

namespace vask::single_instance {
namespace {

bool wait_until(const std::atomic<int>& counter, int value) {
  for (int i = 0; i < 500 && counter.load() < value; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return counter.load() >= value;
}

TEST(SingleInstanceTest, SecondClaimHandsItsActivationToTheFirst) {
  test_support::TempDir root;
  const auto runtime = root.path() / "runtime";
  std::atomic<int> activations{0};

  auto first = claim_single_instance(runtime, [&] { activations.fetch_add(1); });
  ASSERT_TRUE(first.has_value()) << first.error().message;
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<InstanceClaim>>(*first));

  for (int i = 1; i <= 2; ++i) {
    auto later = claim_single_instance(runtime, [] {});
    ASSERT_TRUE(later.has_value()) << later.error().message;
    EXPECT_TRUE(std::holds_alternative<HandedOver>(*later));
    EXPECT_TRUE(wait_until(activations, i));
  }

  struct stat info {};
  ASSERT_EQ(::stat(runtime.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(SingleInstanceTest, ReleasedClaimCanBeTakenAgainOverStaleFiles) {
  test_support::TempDir root;
  const auto runtime = root.path() / "runtime";
  {
    auto first = claim_single_instance(runtime, [] {});
    ASSERT_TRUE(first.has_value());
  }
  // A crashed instance leaves both files behind; neither keeps a new instance out.
  std::ofstream(runtime / kLockFileName) << "stale";
  std::ofstream(runtime / kSocketFileName) << "stale";
  auto again = claim_single_instance(runtime, [] {});
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<InstanceClaim>>(*again));
}

// A running instance caught between taking its lock and listening (starting up), or between
// closing its listener and releasing its lock (shutting down). The test plays it by hand.
class InstanceInTransition {
 public:
  explicit InstanceInTransition(const std::filesystem::path& runtime) : runtime_(runtime) {
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    lock_ = foundation::UniqueFd(::open((runtime / kLockFileName).c_str(), O_RDWR | O_CREAT, 0600));
    EXPECT_EQ(::flock(lock_.get(), LOCK_EX | LOCK_NB), 0);
  }

  // Starts listening after `delay` and gives back the first message received within 5 s.
  std::future<std::string> listen_after(std::chrono::milliseconds delay) {
    return std::async(std::launch::async, [this, delay] {
      std::this_thread::sleep_for(delay);
      foundation::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM, 0));
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strcpy(address.sun_path, (runtime_ / kSocketFileName).c_str());
      const auto* name = reinterpret_cast<const sockaddr*>(&address);
      if (::bind(listener.get(), name, sizeof address) != 0 || ::listen(listener.get(), 1) != 0) {
        return std::string("no listener");
      }
      pollfd ready{listener.get(), POLLIN, 0};
      if (::poll(&ready, 1, 5000) != 1) return std::string("no connection");
      foundation::UniqueFd peer(::accept(listener.get(), nullptr, nullptr));
      char buffer[32] = {};
      const ssize_t received = ::recv(peer.get(), buffer, sizeof buffer, 0);
      return std::string(buffer, received > 0 ? static_cast<std::size_t>(received) : 0);
    });
  }

  // Releases the lock after `delay`, as an instance that has finished shutting down; receives
  // nothing.
  std::future<std::string> exit_after(std::chrono::milliseconds delay) {
    return std::async(std::launch::async, [this, delay] {
      std::this_thread::sleep_for(delay);
      lock_.reset();
      return std::string();
    });
  }

 private:
  std::filesystem::path runtime_;
  foundation::UniqueFd lock_;
};

// Starting up, the first instance begins to listen and takes the activation; shutting down, it
// releases its lock and the second start becomes the instance.
TEST(SingleInstanceTest, ASecondStartWaitsOutTheFirstsStartUpOrShutDown) {
  struct Case {
    const char* name;
    std::future<std::string> (InstanceInTransition::*transition)(std::chrono::milliseconds);
    bool handed_over;
    std::string received;
  };
  const Case cases[] = {
      {"starting up", &InstanceInTransition::listen_after, true, "activate\n"},
      {"shutting down", &InstanceInTransition::exit_after, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir root;
    const auto runtime = root.path() / "runtime";
    InstanceInTransition first(runtime);
    auto received = (first.*c.transition)(std::chrono::milliseconds(200));
    auto later = claim_single_instance(runtime, [] {});
    ASSERT_TRUE(later.has_value()) << later.error().message;
    EXPECT_EQ(std::holds_alternative<HandedOver>(*later), c.handed_over);
    EXPECT_EQ(received.get(), c.received);
  }
}

TEST(SingleInstanceTest, AnInstanceThatNeverListensIsGivenUpOnAfterTheWindow) {
  test_support::TempDir root;
  const auto runtime = root.path() / "runtime";
  InstanceInTransition first(runtime);
  const auto started = std::chrono::steady_clock::now();
  auto later = claim_single_instance(runtime, [] {}, std::chrono::milliseconds(300));
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(later.has_value());
  EXPECT_EQ(later.error().code, "single_instance_unavailable");
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST(SingleInstanceTest, RuntimeFolderOpenToOthersIsRefused) {
  test_support::TempDir root;
  const auto runtime = root.path() / "runtime";
  ASSERT_EQ(::mkdir(runtime.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(runtime.c_str(), 0777), 0);
  auto claim = claim_single_instance(runtime, [] {});
  ASSERT_FALSE(claim.has_value());
  EXPECT_EQ(claim.error().code, "single_instance_unavailable");
}

}  // namespace
}  // namespace vask::single_instance
