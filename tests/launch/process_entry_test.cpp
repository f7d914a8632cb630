// The program `vask` run as a child process, as a user or a script would run it.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/child_process.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "launch/database_dump.hpp"
#include "launch/program_sandbox.hpp"
#include "support/virtual_display.hpp"

namespace vask::launch {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramSandbox;
using test_support::read_text_file;
using test_support::split_lines;
using test_support::wait_until;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr auto kTimeLimit = std::chrono::seconds(60);

foundation::ChildProcessOutcome run_vask(const ProgramSandbox& sandbox,
                                         std::vector<std::string> arguments) {
  foundation::ChildProcessOptions options;
  options.command = sandbox.command(VASK_PROGRAM_PATH, std::move(arguments));
  options.time_limit = kTimeLimit;
  auto outcome = foundation::run_child_process(options);
  EXPECT_TRUE(outcome.has_value()) << outcome.error().message;
  return outcome ? *outcome : foundation::ChildProcessOutcome{};
}

// The activation socket of the instance running on the sandbox's data, directly in the data root
// or in an isolated workspace made inside it.
std::optional<fs::path> find_activation_socket(const ProgramSandbox& sandbox) {
  const fs::path direct = sandbox.data_root() / "runtime" / "vask-zelk2.sock";
  if (fs::exists(direct)) return direct;
  std::error_code error;
  for (const auto& workspace : fs::directory_iterator(sandbox.data_root() / "tmp", error)) {
    const fs::path inside = workspace.path() / "runtime" / "vask-zelk2.sock";
    if (fs::exists(inside)) return inside;
  }
  return std::nullopt;
}

// A running instance of vask on the sandbox, up once its activation socket exists.
struct RunningVask {
  foundation::ChildProcess process;
  fs::path socket;
};

// The display the started programs show their window on, shared by the tests of this program.
const std::string& display_name() {
  static const std::optional<test_support::VirtualDisplay> display =
      test_support::VirtualDisplay::start();
  static const std::string name = display ? display->name() : "";
  return name;
}

// The command of vask on the sandbox, with its window on the tests' display. The desktop's own
// caches and buses (graphics shader cache, settings, accessibility and session bus) are kept out
// of the sandbox's home, so that what remains there would be the program's.
foundation::ChildProcessCommand windowed_command(const ProgramSandbox& sandbox,
                                                 std::vector<std::string> arguments) {
  foundation::ChildProcessCommand command =
      sandbox.command(VASK_PROGRAM_PATH, std::move(arguments));
  command.environment.insert(command.environment.end(),
                             {{"DISPLAY", display_name()},
                              {"MESA_SHADER_CACHE_DISABLE", "true"},
                              {"GSETTINGS_BACKEND", "memory"},
                              {"NO_AT_BRIDGE", "1"},
                              {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}});
  return command;
}

std::optional<RunningVask> start_vask(const ProgramSandbox& sandbox,
                                      std::vector<std::string> arguments = {}) {
  if (display_name().empty()) {
    ADD_FAILURE() << "Xvfb could not be started";
    return std::nullopt;
  }
  auto process = foundation::ChildProcess::start(windowed_command(sandbox, std::move(arguments)));
  if (!process) {
    ADD_FAILURE() << process.error().message;
    return std::nullopt;
  }
  std::optional<fs::path> socket;
  if (!wait_until([&] { return (socket = find_activation_socket(sandbox)).has_value(); })) {
    ADD_FAILURE() << "no activation socket; stderr: " << process->standard_error();
    return std::nullopt;
  }
  return RunningVask{std::move(*process), *socket};
}

// Sends SIGTERM and expects an orderly exit with status 0.
void stop_vask(RunningVask& running) {
  ASSERT_EQ(::kill(running.process.pid(), SIGTERM), 0);
  auto status = running.process.wait(kTimeLimit);
  ASSERT_TRUE(status.has_value()) << status.error().message;
  EXPECT_EQ(status->exit_code, 0) << running.process.standard_error();
}

TEST(ProcessEntryTest, HelpListsEveryOptionAndExitsZero) {
  ProgramSandbox sandbox;
  const auto outcome = run_vask(sandbox, {"--help"});

  EXPECT_EQ(outcome.status.exit_code, 0);
  EXPECT_THAT(outcome.standard_error, IsEmpty());
  for (const char* option : {"-h", "--help", "-d", "--debug", "-l", "--log-level", "--dump-db",
                             "--audit-db", "--dump-capabilities", "--first-launch",
                             "--first-run-setup", "--clean-setup", "--simulate-fresh-models",
                             "--development-preview", "--log-activities", "doctor",
                             "VASK_ZELK2_ISOLATED_DATA_ROOT", "SPDLOG_LEVEL"}) {
    EXPECT_THAT(outcome.standard_output, HasSubstr(option));
  }
  EXPECT_FALSE(fs::exists(sandbox.data_root()));
}

TEST(ProcessEntryTest, RefusedCommandLinesPrintOneFatalLineAndStartNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"}, {"-l", "loud"}, {"--log-level"}, {"--dump-db", "doctor"}, {"run", "-d"}};
  for (const auto& arguments : cases) {
    ProgramSandbox sandbox;
    const auto outcome = run_vask(sandbox, arguments);

    EXPECT_EQ(outcome.status.exit_code, 2) << arguments.front();
    const auto lines = split_lines(outcome.standard_error);
    ASSERT_EQ(lines.size(), 1u) << outcome.standard_error;
    EXPECT_THAT(lines[0],
                StartsWith("VASK_ZELK2_LAUNCH_FAILED code=launch_options_invalid detail="));
    EXPECT_THAT(outcome.standard_output, IsEmpty());
    EXPECT_FALSE(fs::exists(sandbox.data_root())) << "nothing is started or written";
    EXPECT_THAT(sandbox.entries_under_home(), IsEmpty());
  }
}

TEST(ProcessEntryTest, DoctorPrintsTheReportOfTheIsolatedRootAndChangesNothing) {
  ProgramSandbox sandbox;
  const auto outcome = run_vask(sandbox, {"doctor"});

  ASSERT_EQ(outcome.status.exit_code, 0) << outcome.standard_error;
  EXPECT_THAT(outcome.standard_output, StartsWith("{\n  \"reportVersion\": 1,"));
  auto report = foundation::read_json(outcome.standard_output);
  ASSERT_TRUE(report.has_value()) << outcome.standard_output;
  EXPECT_EQ((*report)["database"]["present"], false);
  EXPECT_EQ((*report)["effectJournal"]["state"], "absent");
  EXPECT_EQ((*report)["dataRoot"], sandbox.data_root().string());
  EXPECT_FALSE(fs::exists(sandbox.data_root()));
  EXPECT_THAT(sandbox.entries_under_home(), IsEmpty());
}

TEST(ProcessEntryTest, CapabilityDumpPrintsTheRegisteredManifestWithItsDigest) {
  ProgramSandbox sandbox;
  const auto outcome = run_vask(sandbox, {"--dump-capabilities"});

  ASSERT_EQ(outcome.status.exit_code, 0) << outcome.standard_error;
  EXPECT_THAT(outcome.standard_output, StartsWith("{\n  \"manifestVersion\": "));
  EXPECT_TRUE(outcome.standard_output.ends_with("}\n"));
  auto printed = foundation::read_json(outcome.standard_output);
  ASSERT_TRUE(printed.has_value()) << outcome.standard_output;
  EXPECT_EQ((*printed)["manifestVersion"], "vask-zelk2-core-capabilities-v1");
  std::vector<std::string> ids;
  for (const auto& [id, descriptor] : (*printed)["descriptors"].items()) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::string>{
                     "app.artifacts.open", "app.chat.open", "app.connections.open",
                     "app.mods.open", "app.profile.open", "app.projects.open",
                     "app.settings.open", "app.workflows.open", "apple.calendar.create",
                     "apple.calendar.read", "apple.contacts.create", "apple.contacts.lookup",
                     "apple.contacts.read", "apple.mail.delete", "apple.mail.draft",
                     "apple.mail.read", "apple.mail.send", "apple.music.pause", "apple.music.play",
                     "apple.music.read", "apple.notes.create", "apple.notes.delete",
                     "apple.notes.read", "apple.notes.update", "apple.notification.deliver",
                     "apple.photos.create_album", "apple.photos.read", "apple.reminders.complete",
                     "apple.reminders.create", "apple.reminders.delete", "apple.reminders.read",
                     "browser.visible.navigate",
                     "deliverables.export_executive_docx", "deliverables.export_financial_xlsx",
                     "document.local.query_section",
                     "document.project.compare_contract_clauses",
                     "document.project.generate_vendor_comparison_matrix", "document.project.query",
                     "files.delete_permanently", "files.list", "files.move", "files.read",
                     "files.trash", "files.write", "memory.internal.forget",
                     "memory.internal.read", "memory.internal.remember",
                     "project.scratchpad.append", "project.scratchpad.read", "system.diagnostics",
                     "system.runtime_status", "web.public.research", "web.public.retrieve"}));
  // The memory schemas as a script writes them from the capability tables: [arguments, result]
  // for read, remember and forget.
  std::ifstream memory(std::string(VASK_MEMORY_GOLDEN_DIR) + "/memory_schemas.json");
  std::stringstream memory_text;
  memory_text << memory.rdbuf();
  const foundation::Json memory_schemas = foundation::read_json(memory_text.str()).value();
  const auto memory_ids = std::to_array<std::string>(
      {"memory.internal.read", "memory.internal.remember", "memory.internal.forget"});
  for (std::size_t i = 0; i < memory_ids.size(); ++i) {
    const foundation::Json& described = (*printed)["descriptors"][memory_ids[i]];
    EXPECT_EQ(described["inputSchema"], memory_schemas[i][0]) << memory_ids[i];
    EXPECT_EQ(described["downstreamModelSchema"], memory_schemas[i][0]) << memory_ids[i];
    EXPECT_EQ(described["outputSchema"], memory_schemas[i][1]) << memory_ids[i];
  }
  // The calendar descriptors as their goldens, written by hand from the capability tables.
  for (const std::string id : {"apple.calendar.read", "apple.calendar.create"}) {
    std::ifstream golden(std::string(VASK_CALENDAR_GOLDEN_DIR) + "/" + id + ".json");
    std::stringstream text;
    text << golden.rdbuf();
    EXPECT_EQ((*printed)["descriptors"][id], foundation::read_json(text.str()).value()) << id;
  }
  // The 21 Apple-app descriptors as the golden a script writes from the capability tables, whose
  // digest sha256sum computed.
  std::ifstream apple_apps(std::string(VASK_APPLE_APPS_GOLDEN_DIR) + "/apple_app_descriptors.json");
  std::stringstream apple_text;
  apple_text << apple_apps.rdbuf();
  EXPECT_EQ(foundation::sha256_hex(apple_text.str()),
            "4ae699341d286a9e3d35a417fe0bdd2246a2518a3a39d22fd517ed016d04dbf4");
  const foundation::Json apple_goldens = foundation::read_json(apple_text.str()).value();
  ASSERT_EQ(apple_goldens.size(), 21u);
  for (const foundation::Json& golden : apple_goldens) {
    const std::string id = golden["capabilityId"];
    EXPECT_EQ((*printed)["descriptors"][id], golden) << id;
  }
  // The three web descriptors as the golden a script writes from the capability tables.
  std::ifstream web(std::string(VASK_WEB_GOLDEN_DIR) + "/web_descriptors.json");
  std::stringstream web_text;
  web_text << web.rdbuf();
  EXPECT_EQ(foundation::sha256_hex(web_text.str()),
            "7b9ab47203696a0ba1311dde464a1a71948090f9233cdd6fa533a84425545ec5");
  const foundation::Json web_goldens = foundation::read_json(web_text.str()).value();
  for (const foundation::Json& golden : web_goldens) {
    const std::string id = golden["capabilityId"];
    EXPECT_EQ((*printed)["descriptors"][id], golden) << id;
  }
  // The two Office deliverable descriptors, byte for byte, as the golden a script writes from the
  // capability and schema tables, whose digest sha256sum computed.
  std::ifstream deliverables(std::string(VASK_DELIVERABLE_GOLDEN_DIR) +
                             "/deliverable_descriptors.json");
  std::stringstream deliverable_text;
  deliverable_text << deliverables.rdbuf();
  EXPECT_EQ(foundation::sha256_hex(deliverable_text.str()),
            "f5274f0c93479a90a4ca2502bd5ec5dceeeed6d84bb800a44e74cf2269da5c4f");
  const foundation::Json deliverable_goldens =
      foundation::read_json(deliverable_text.str()).value();
  ASSERT_EQ(deliverable_goldens.size(), 2u);
  for (const foundation::Json& golden : deliverable_goldens) {
    const std::string id = golden["capabilityId"];
    for (const char* member : {"inputSchema", "outputSchema", "downstreamModelSchema"}) {
      EXPECT_EQ(foundation::write_compact_json((*printed)["descriptors"][id][member]),
                foundation::write_compact_json(golden[member]))
          << id << " " << member;
    }
    EXPECT_EQ((*printed)["descriptors"][id], golden) << id;
  }
  // The digest covers [version, {id: descriptor}, [product-only ids]] in compact form.
  const foundation::Json digested = foundation::Json::array(
      {(*printed)["manifestVersion"], (*printed)["descriptors"],
       (*printed)["productOnlyCapabilityIds"]});
  EXPECT_EQ((*printed)["manifestDigest"], foundation::digest_compact_json(digested));

  // The registry lived in a workspace that is gone: the user's data root holds no journal.
  EXPECT_FALSE(fs::exists(sandbox.data_root() / "execution"));
  std::error_code error;
  EXPECT_TRUE(fs::is_empty(sandbox.data_root() / "tmp", error)) << "the workspace was removed";
  EXPECT_THAT(sandbox.entries_under_home(), IsEmpty());
}

TEST(ProcessEntryTest, DumpOfAnEmptyRootCreatesNoDatabaseAndNoKeychainItem) {
  for (const char* option : {"--dump-db", "--audit-db"}) {
    ProgramSandbox sandbox;
    const auto outcome = run_vask(sandbox, {option});

    ASSERT_EQ(outcome.status.exit_code, 0) << outcome.standard_error;
    auto printed = foundation::read_json(outcome.standard_output);
    ASSERT_TRUE(printed.has_value()) << outcome.standard_output;
    EXPECT_EQ((*printed)["databasePresent"], false);
    EXPECT_EQ((*printed)["dumpDigest"],
              finish_database_dump(false, std::nullopt, false, 0, {}, {}, {}, {}).dump_digest);
    EXPECT_THAT(outcome.standard_output, StartsWith("{\n  \"schemaVersion\": 3,\n"));
    EXPECT_TRUE(outcome.standard_output.ends_with("}\n"));

    EXPECT_FALSE(fs::exists(sandbox.data_root() / "vask-zelk2.sqlite"));
    EXPECT_FALSE(fs::exists(sandbox.data_root() / "keychain"));
    EXPECT_FALSE(fs::exists(sandbox.data_root() / "keychain-backend"));
    EXPECT_THAT(sandbox.entries_under_home(), IsEmpty());
  }
}

TEST(ProcessEntryTest, DumpOfAFileThatIsNotTheDatabasePrintsNothingAndFailsWithACode) {
  ProgramSandbox sandbox;
  fs::create_directories(sandbox.data_root());
  std::ofstream(sandbox.data_root() / "vask-zelk2.sqlite") << "not a database";
  const auto outcome = run_vask(sandbox, {"--dump-db"});

  EXPECT_NE(outcome.status.exit_code, 0);
  EXPECT_THAT(outcome.standard_output, IsEmpty());
  const auto lines = split_lines(outcome.standard_error);
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(lines.back(), StartsWith("VASK_ZELK2_LAUNCH_FAILED code="));
}

TEST(ProcessEntryTest, DumpOfAFreshWorkspacePrintsAnEmptySummary) {
  ProgramSandbox sandbox;
  const auto outcome = run_vask(sandbox, {"--first-launch", "--audit-db"});

  ASSERT_EQ(outcome.status.exit_code, 0) << outcome.standard_error;
  auto dump = foundation::read_json(outcome.standard_output);
  ASSERT_TRUE(dump.has_value()) << outcome.standard_output;
  EXPECT_EQ((*dump)["databasePresent"], true);
  EXPECT_EQ((*dump)["counts"]["chatSessions"], 0);
  EXPECT_EQ((*dump)["dumpDigest"].get<std::string>().size(), 64u);
}

TEST(ProcessEntryTest, RunsAndStopsWithinTheIsolatedRootAndReleasesWorkspaces) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"--first-launch"}, {"--development-preview", "--log-activities", "-d"}};
  for (const auto& arguments : cases) {
    ProgramSandbox sandbox;
    std::optional<RunningVask> started = start_vask(sandbox, arguments);
    ASSERT_TRUE(started.has_value());
    RunningVask& running = *started;
    const fs::path activity_log = running.socket.parent_path().parent_path() / "diagnostics" /
                                  "activity-v1.jsonl";
    EXPECT_TRUE(wait_until([&] {
      return read_text_file(activity_log).find("\"application.started\"") != std::string::npos;
    })) << activity_log;
    stop_vask(running);

    EXPECT_THAT(sandbox.entries_under_home(), IsEmpty());
    EXPECT_THAT(read_text_file(sandbox.data_root() / "logs" / "app.log"),
                HasSubstr("application stopped"));
    std::error_code error;
    EXPECT_TRUE(fs::is_empty(sandbox.data_root() / "tmp", error) || error)
        << "an isolated workspace outlived its run";
    if (!arguments.empty()) {
      EXPECT_FALSE(fs::exists(running.socket.parent_path()));
    }
  }
}

TEST(ProcessEntryTest, CleanSetupRunsOnFreshModelsAndLeavesTheUsersFilesAlone) {
  ProgramSandbox sandbox;
  const fs::path models = sandbox.data_root() / "models";
  fs::create_directories(models);
  std::ofstream(models / "gemma-4-e2b-it-qat-q4_0.gguf") << "the user's model";
  const fs::path state = sandbox.data_root() / "startup-state.json";
  const std::string state_text =
      R"({"acceptedLicenseVersion":"2025.1","setup":{"assistantModelReady":true}})";
  std::ofstream(state) << state_text;

  std::optional<RunningVask> started = start_vask(sandbox, {"--clean-setup"});
  ASSERT_TRUE(started.has_value());
  // The run records its fresh setup state in its own folder, removed when it ends.
  std::optional<fs::path> fresh_state;
  EXPECT_TRUE(wait_until([&] {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(sandbox.data_root() / "tmp", error)) {
      if (fs::exists(entry.path() / "startup-state.json")) fresh_state = entry.path();
    }
    return fresh_state.has_value();
  }));
  if (fresh_state) {
    EXPECT_THAT(fresh_state->filename().string(), StartsWith("vask-clean-setup-"));
    EXPECT_THAT(read_text_file(*fresh_state / "startup-state.json"),
                HasSubstr("\"assistantModelReady\":false"));
  }
  stop_vask(*started);

  EXPECT_EQ(read_text_file(state), state_text);
  EXPECT_EQ(read_text_file(models / "gemma-4-e2b-it-qat-q4_0.gguf"), "the user's model");
  std::vector<std::string> model_files;
  for (const auto& entry : fs::directory_iterator(models)) {
    model_files.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(model_files, std::vector<std::string>{"gemma-4-e2b-it-qat-q4_0.gguf"});
  std::error_code error;
  EXPECT_TRUE(fs::is_empty(sandbox.data_root() / "tmp", error) || error);
}

TEST(ProcessEntryTest, SecondInstanceHandsOverItsActivationAndExits) {
  ProgramSandbox sandbox;
  std::optional<RunningVask> first = start_vask(sandbox);
  ASSERT_TRUE(first.has_value());

  foundation::ChildProcessOptions options;
  options.command = windowed_command(sandbox, {});
  options.time_limit = kTimeLimit;
  const auto second = foundation::run_child_process(options);
  ASSERT_TRUE(second.has_value());

  EXPECT_EQ(second->status.exit_code, 0) << second->standard_error;
  EXPECT_TRUE(wait_until([&] {
    return read_text_file(sandbox.data_root() / "logs" / "app.log")
               .find("another instance handed over its activation") != std::string::npos;
  }));
  stop_vask(*first);
}

TEST(ProcessEntryTest, WithoutADisplayTheRunFailsWithOneCodedLine) {
  ProgramSandbox sandbox;
  foundation::ChildProcessOptions options;
  options.command = sandbox.command(VASK_PROGRAM_PATH);
  options.command.removed_environment.insert(options.command.removed_environment.end(),
                                             {"DISPLAY", "WAYLAND_DISPLAY"});
  options.time_limit = kTimeLimit;
  const auto outcome = foundation::run_child_process(options);
  ASSERT_TRUE(outcome.has_value());

  EXPECT_EQ(outcome->status.exit_code, 1);
  EXPECT_THAT(split_lines(outcome->standard_error),
              ElementsAre(StartsWith("VASK_ZELK2_LAUNCH_FAILED code=display_unavailable ")));
  EXPECT_THAT(outcome->standard_output, IsEmpty());
  EXPECT_FALSE(fs::exists(sandbox.data_root()));
}

}  // namespace
}  // namespace vask::launch
