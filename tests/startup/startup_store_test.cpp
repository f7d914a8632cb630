#include "startup/startup_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/private_files.hpp"
#include "support/provider_fixtures.hpp"
#include "support/startup_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace vask::startup {
namespace {

constexpr std::string_view kLicenseText = "accept the current license before setup";
constexpr std::string_view kPoisonedText = "startup store lock was poisoned";
constexpr std::string_view kInvalidPrefix = "startup-state.json is not a valid setup state: ";

class FakeDirectory final : public credentials::ProviderDirectory {
 public:
  std::optional<credentials::BuiltInProviderEntry> built_in_provider(
      std::string_view id) const override {
    if (throw_on_lookup) throw std::runtime_error("provider table is broken");
    if (id == "openai") {
      return credentials::BuiltInProviderEntry{"provider.openai", {"gpt-small", "gpt-large"}};
    }
    if (id == "anthropic") {
      return credentials::BuiltInProviderEntry{"provider.anthropic", {"claude-small"}};
    }
    return std::nullopt;
  }

  bool throw_on_lookup = false;
};

class StartupStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path state_file() const { return root_.path() / kStartupStateFileName; }

  std::string file_bytes() const {
    foundation::Result<std::string> bytes = foundation::read_file_bounded(state_file(), 1 << 20);
    return bytes ? *bytes : "<" + bytes.error().code + ">";
  }

  void write_bytes(std::string_view bytes) const {
    ASSERT_TRUE(foundation::write_file_atomically(state_file(), bytes));
  }

  void accept_current_license() const {
    ASSERT_TRUE(test_support::write_completed_setup_state(root_.path()));
  }

  test_support::TempDir root_;
  std::shared_ptr<FakeDirectory> directory_ = std::make_shared<FakeDirectory>();
  StartupStore store_{root_.path(), directory_};
};

template <class T>
std::optional<StartupError> error_of(const StartupResult<T>& result) {
  if (result) return std::nullopt;
  return result.error();
}

TEST_F(StartupStoreTest, FreshDataRootReadsAsNothingDoneAndIsNotWritten) {
  StartupResult<RuntimeSetupState> setup = store_.runtime_setup_state();
  ASSERT_TRUE(setup);
  EXPECT_EQ(*setup, RuntimeSetupState{});
  EXPECT_FALSE(std::filesystem::exists(state_file()));
}

TEST_F(StartupStoreTest, RequireLicenseAcceptsOnlyTheCurrentVersion) {
  struct Case {
    std::string_view name;
    std::optional<std::string> accepted_version;  // nullopt: no state file at all
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"no state file", std::nullopt, false},
      {"nothing accepted", "", false},
      {"an older agreement", "2024.3", false},
      {"a longer version text", std::string(kCurrentLicenseVersion) + ".1", false},
      {"the current agreement", std::string(kCurrentLicenseVersion), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(state_file());
    if (c.accepted_version) {
      StartupState state = test_support::completed_setup_state();
      state.accepted_license_version = c.accepted_version->empty()
                                           ? std::nullopt
                                           : std::optional<std::string>(*c.accepted_version);
      ASSERT_TRUE(test_support::write_setup_state(root_.path(), state));
    }
    const std::string before = file_bytes();
    StartupStatus license = store_.require_license();
    if (c.accepted) {
      EXPECT_TRUE(license);
    } else {
      EXPECT_EQ(error_of(license),
                (StartupError{StartupErrorCode::license_required, std::string(kLicenseText)}));
    }
    EXPECT_EQ(file_bytes(), before);
  }
}

TEST_F(StartupStoreTest, CompletedNeedsTheAgreementAndTheAssistantModelInEitherOrder) {
  ASSERT_TRUE(store_.record_model_readiness(true, false, false));
  EXPECT_FALSE(store_.runtime_setup_state()->completed);
  ASSERT_TRUE(store_.accept_license(1234));
  const StartupResult<StartupState> state = store_.state();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->accepted_license_version, std::string(kCurrentLicenseVersion));
  EXPECT_EQ(state->license_accepted_at_ms, 1234);
  EXPECT_TRUE(state->setup.completed);
  EXPECT_TRUE(store_.require_license());

  ASSERT_TRUE(store_.record_model_readiness(false, true, false));
  EXPECT_EQ(*store_.runtime_setup_state(),
            (RuntimeSetupState{true, false, std::nullopt, std::nullopt, false, false}));
  ASSERT_TRUE(store_.record_model_readiness(true, true, false));
  EXPECT_TRUE(store_.runtime_setup_state()->completed);
}

TEST_F(StartupStoreTest, AUsableCloudConnectionCompletesSetupWithoutAnAssistantModel) {
  struct Case {
    bool assistant;
    bool routing;
    bool cloud;
    bool completed;
  };
  const Case cases[] = {
      {false, false, true, true},
      {false, true, true, true},
      {true, false, false, true},
      {false, true, false, false},
      {false, false, false, false},
  };
  accept_current_license();
  for (const Case& c : cases) {
    ASSERT_TRUE(store_.record_model_readiness(c.assistant, c.routing, c.cloud));
    const StartupResult<RuntimeSetupState> setup = store_.runtime_setup_state();
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->completed, c.completed)
        << "assistant " << c.assistant << ", routing " << c.routing << ", cloud " << c.cloud;
    EXPECT_EQ(setup->assistant_model_ready, c.assistant);
  }
  // Without the current agreement nothing completes setup.
  std::filesystem::remove(state_file());
  ASSERT_TRUE(store_.record_model_readiness(true, true, true));
  EXPECT_FALSE(store_.runtime_setup_state()->completed);
}

TEST_F(StartupStoreTest, UnchangedReadinessLeavesTheFileUntouched) {
  ASSERT_TRUE(store_.record_model_readiness(false, false, false));
  EXPECT_FALSE(std::filesystem::exists(state_file())) << "nothing changed from the fresh state";
  ASSERT_TRUE(store_.record_model_readiness(true, true, false));
  const auto written = std::filesystem::last_write_time(state_file());
  const std::string before = file_bytes();
  ASSERT_TRUE(store_.record_model_readiness(true, true, false));
  EXPECT_EQ(file_bytes(), before);
  EXPECT_EQ(std::filesystem::last_write_time(state_file()), written);
}

TEST_F(StartupStoreTest, CloudConnectionIsWrittenAtomicallyAndReadBackByAnotherStore) {
  accept_current_license();
  ASSERT_TRUE(store_.set_cloud_connection("openai", "gpt-large"));

  EXPECT_EQ(file_bytes(),
            R"({"acceptedLicenseVersion":"2025.1","licenseAcceptedAtMs":1700000000000,)"
            R"("setup":{"routingModelReady":true,"assistantModelReady":true,)"
            R"("cloudProviderId":"openai","cloudModelId":"gpt-large",)"
            R"("cloudConnectionVerified":true,"completed":true}})");
  struct stat info{};
  ASSERT_EQ(::stat(state_file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  StartupStore reopened(root_.path(), directory_);
  RuntimeSetupState expected{true, true, "openai", "gpt-large", true, true};
  EXPECT_EQ(reopened.runtime_setup_state(), expected);

  ASSERT_TRUE(reopened.clear_cloud_connection());
  expected.cloud_provider_id.reset();
  expected.cloud_model_id.reset();
  expected.cloud_connection_verified = false;
  EXPECT_EQ(store_.runtime_setup_state(), expected);
  EXPECT_TRUE(store_.require_license());
}

TEST_F(StartupStoreTest, ChangesAreRefusedWithTheirOwnTextAndLeaveTheFile) {
  using Change = std::function<StartupStatus(const StartupStore&)>;
  struct Case {
    std::string_view name;
    bool license_accepted;
    Change change;
    StartupErrorCode code;
    std::string_view message;
  };
  const auto connect = [](std::string_view provider, std::string_view model) {
    return [=](const StartupStore& store) { return store.set_cloud_connection(provider, model); };
  };
  const auto choose = [](std::string_view model) {
    return [=](const StartupStore& store) {
      return store.set_connected_cloud_model_choice(
          test_support::provider_offering("openai", {"gpt-small", "gpt-large"}), model);
    };
  };
  const auto clear = [](const StartupStore& store) { return store.clear_cloud_connection(); };
  const std::vector<Case> cases = {
      {"connect before the agreement", false, connect("openai", "gpt-small"),
       StartupErrorCode::license_required, kLicenseText},
      {"clear before the agreement", false, clear, StartupErrorCode::license_required,
       kLicenseText},
      {"choose before the agreement", false, choose("gpt-small"),
       StartupErrorCode::license_required, kLicenseText},
      {"unknown provider", true, connect("mistral", "gpt-small"),
       StartupErrorCode::provider_unknown,
       "cloud provider state failed: provider identifier is not in the Zelk 2 catalog"},
      {"another provider's model", true, connect("openai", "claude-small"),
       StartupErrorCode::model_unavailable,
       "cloud provider state failed: model identifier is not available for this provider"},
      {"empty model", true, connect("anthropic", ""), StartupErrorCode::model_unavailable,
       "cloud provider state failed: model identifier is not available for this provider"},
      {"model outside the descriptor", true, choose("claude-small"),
       StartupErrorCode::model_unavailable, "model identifier is not available for this provider"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartupState state = test_support::completed_setup_state();
    if (!c.license_accepted) state.accepted_license_version.reset();
    ASSERT_TRUE(test_support::write_setup_state(root_.path(), state));
    const std::string before = file_bytes();

    EXPECT_EQ(error_of(c.change(store_)), (StartupError{c.code, std::string(c.message)}));
    EXPECT_EQ(file_bytes(), before);
  }
}

TEST_F(StartupStoreTest, ConnectedModelChoiceTrustsTheDescriptorNotTheBuiltInTable) {
  accept_current_license();
  const provider_catalog::CloudProviderDescriptor custom = test_support::provider_offering(
      "custom_0123456789abcdef01234567", {"local-llm", "big-llm"});
  ASSERT_TRUE(store_.set_connected_cloud_model_choice(custom, "big-llm"));

  StartupResult<RuntimeSetupState> setup = store_.runtime_setup_state();
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->cloud_provider_id, custom.provider_id);
  EXPECT_EQ(setup->cloud_model_id, "big-llm");
  EXPECT_TRUE(setup->cloud_connection_verified);
  EXPECT_TRUE(setup->completed);
}

TEST_F(StartupStoreTest, UnusableStateFileIsReportedByEveryCallAndKeptAsItIs) {
  struct Case {
    std::string_view name;
    std::optional<std::string> bytes;  // nullopt: a folder stands where the file should be
    StartupErrorCode code;
  };
  const std::vector<Case> cases = {
      {"truncated", R"({"setup":{"completed":true)", StartupErrorCode::state_invalid},
      {"duplicate key", R"({"setup":{"completed":true,"completed":false}})",
       StartupErrorCode::state_invalid},
      {"wrong type", R"({"setup":{"routingModelReady":"yes"}})", StartupErrorCode::state_invalid},
      {"not an object", R"(["2025.1",null,{}])", StartupErrorCode::state_invalid},
      {"half a cloud connection", R"({"setup":{"cloudProviderId":"openai"}})",
       StartupErrorCode::state_invalid},
      {"nested too deep", R"({"extra":[[[[[[[[[[]]]]]]]]]]})", StartupErrorCode::state_invalid},
      {"far too large", "{\"pad\":\"" + std::string(70 * 1024, 'x') + "\"}",
       StartupErrorCode::state_invalid},
      {"a folder", std::nullopt, StartupErrorCode::state_unreadable},
  };
  const provider_catalog::CloudProviderDescriptor openai =
      test_support::provider_offering("openai", {"gpt-small"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(state_file());
    if (c.bytes) {
      write_bytes(*c.bytes);
    } else {
      std::filesystem::create_directory(state_file());
    }
    const std::string before = file_bytes();

    const std::vector<std::optional<StartupError>> errors = {
        error_of(store_.runtime_setup_state()),
        error_of(store_.require_license()),
        error_of(store_.set_cloud_connection("openai", "gpt-small")),
        error_of(store_.clear_cloud_connection()),
        error_of(store_.set_connected_cloud_model_choice(openai, "gpt-small")),
    };
    for (const std::optional<StartupError>& error : errors) {
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->code, c.code);
      EXPECT_EQ(*error, *errors.front());
      if (c.code == StartupErrorCode::state_invalid) {
        EXPECT_TRUE(error->message.starts_with(kInvalidPrefix)) << error->message;
      }
    }
    EXPECT_EQ(file_bytes(), before);
    EXPECT_EQ(std::filesystem::is_directory(state_file()), !c.bytes.has_value());
  }
}

TEST_F(StartupStoreTest, ExceptionUnderTheLockPoisonsEveryCopy) {
  accept_current_license();
  const std::string before = file_bytes();
  const StartupStore copy = store_;

  directory_->throw_on_lookup = true;
  const StartupError poisoned{StartupErrorCode::lock_poisoned, std::string(kPoisonedText)};
  EXPECT_EQ(error_of(store_.set_cloud_connection("openai", "gpt-small")), poisoned);

  directory_->throw_on_lookup = false;
  EXPECT_EQ(error_of(copy.runtime_setup_state()), poisoned);
  EXPECT_EQ(error_of(copy.require_license()), poisoned);
  EXPECT_EQ(error_of(copy.set_cloud_connection("openai", "gpt-small")), poisoned);
  EXPECT_EQ(error_of(store_.clear_cloud_connection()), poisoned);
  EXPECT_EQ(file_bytes(), before);
}

// Limits the size of files this process may write, so that the next write fails half-way.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    saved_signal_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, saved_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t saved_signal_;
};

TEST_F(StartupStoreTest, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  accept_current_license();
  const std::string before = file_bytes();

  StartupStatus written = [&] {
    FileSizeLimit limit(16);
    return store_.set_cloud_connection("openai", "gpt-small");
  }();

  EXPECT_EQ(error_of(written), (StartupError{StartupErrorCode::state_write_failed,
                                             "startup-state.json could not be written"}));
  EXPECT_EQ(file_bytes(), before);
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::directory_iterator(root_.path())) {
    entries.push_back(entry.path().filename());
  }
  EXPECT_EQ(entries, std::vector<std::filesystem::path>{kStartupStateFileName});
  EXPECT_EQ(store_.runtime_setup_state()->cloud_provider_id, std::nullopt);
}

TEST_F(StartupStoreTest, CopiesShareOneStateAcrossThreads) {
  accept_current_license();
  const std::vector<std::string> models = {"gpt-small", "gpt-large"};
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (std::size_t t = 0; t < failures.size(); ++t) {
    threads.emplace_back([copy = store_, &model = models[t % 2], &failed = failures[t]] {
      for (int round = 0; round < 10; ++round) {
        if (!copy.set_cloud_connection("openai", model)) ++failed;
        StartupResult<RuntimeSetupState> setup = copy.runtime_setup_state();
        if (!setup || !setup->cloud_model_id) ++failed;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(8, 0));

  const StartupStore copy = store_;
  ASSERT_TRUE(copy.set_cloud_connection("anthropic", "claude-small"));
  StartupResult<RuntimeSetupState> setup = store_.runtime_setup_state();
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->cloud_provider_id, "anthropic");
  EXPECT_EQ(setup->cloud_model_id, "claude-small");
}

}  // namespace
}  // namespace vask::startup
