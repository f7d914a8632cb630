#include "execution/diagnostics/diagnostics_report.hpp"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <utility>

#include "data/store/sql/schema.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "execution/idempotency/effect_journal_record.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/path_redaction.hpp"
#include "foundation/private_files.hpp"
#include "foundation/record.hpp"
#include "model_download/model_manifest.hpp"
#include "network/airgap.hpp"
#include "network/reachability.hpp"
#include "platform/app_identity.hpp"
#include "platform/keychain.hpp"
#include "startup/setup_state.hpp"

namespace vask::execution::diagnostics {
namespace {

namespace fs = std::filesystem;
using foundation::Json;

constexpr std::uint64_t kMaxSmallFileBytes = 64 * 1024;

Json platform_section() {
  Json platform = Json::object();
  utsname name{};
  const bool known = ::uname(&name) == 0;
  platform["system"] = known ? Json(std::string(name.sysname)) : Json(nullptr);
  platform["release"] = known ? Json(std::string(name.release)) : Json(nullptr);
  platform["machine"] = known ? Json(std::string(name.machine)) : Json(nullptr);
  return platform;
}

Json database_section(const DatabaseProbe& probe) {
  Json database = Json::object();
  database["present"] = probe.present;
  database["opened"] = probe.opened;
  database["schemaVersion"] = probe.opened ? Json(data::store::kSchemaVersion) : Json(nullptr);
  database["errorCode"] = probe.error_code ? Json(*probe.error_code) : Json(nullptr);
  return database;
}

Json keychain_section(const fs::path& data_root) {
  Json keychain = Json::object();
  auto recorded = foundation::read_file_bounded(data_root / platform::kKeychainBackendFileName,
                                                kMaxSmallFileBytes);
  if (recorded) {
    std::string backend = *recorded;
    while (!backend.empty() && (backend.back() == '\n' || backend.back() == ' ')) {
      backend.pop_back();
    }
    keychain["backend"] = std::move(backend);
  } else {
    keychain["backend"] =
        recorded.error().code == foundation::kFileNotFound ? "not_chosen" : "unreadable";
  }
  return keychain;
}

std::string_view model_file_state(const fs::path& path, const model_supply::ModelArtifact& file) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return "missing";
  if (!S_ISREG(status.st_mode)) return "not_a_file";
  if (file.byte_length && *file.byte_length != static_cast<std::uint64_t>(status.st_size)) {
    return "size_mismatch";
  }
  return "ready";
}

Json models_section(const fs::path& data_root) {
  Json models = Json::array();
  const auto& manifest = model_supply::pinned_manifest();
  if (!manifest) return models;
  const fs::path root = model_supply::model_root(data_root);
  for (const model_supply::ModelArtifact& file : manifest->artifacts) {
    Json model = Json::object();
    model["artifactId"] = file.id;
    model["state"] = std::string(model_file_state(file.path_in(root), file));
    models.push_back(std::move(model));
  }
  return models;
}

std::optional<startup::StartupState> read_startup_state(std::string_view text) {
  foundation::Result<Json> value = foundation::read_json(text);
  if (!value) return std::nullopt;
  foundation::Result<startup::StartupState> state =
      foundation::read_json_value<startup::StartupState>(*value);
  if (!state) return std::nullopt;
  return std::move(*state);
}

Json setup_section(const fs::path& data_root) {
  Json setup = Json::object();
  auto text = foundation::read_file_bounded(data_root / startup::kStartupStateFileName,
                                            kMaxSmallFileBytes);
  std::optional<startup::StartupState> read;
  if (!text) {
    setup["state"] = text.error().code == foundation::kFileNotFound ? "absent" : "unreadable";
  } else {
    read = read_startup_state(*text);
    setup["state"] = read ? "readable" : "unreadable";
  }
  const startup::StartupState state = read.value_or(startup::StartupState{});
  setup["licenseAccepted"] = state.accepted_license_version == startup::kCurrentLicenseVersion;
  setup["routingModelReady"] = state.setup.routing_model_ready;
  setup["assistantModelReady"] = state.setup.assistant_model_ready;
  setup["cloudConnectionVerified"] = state.setup.cloud_connection_verified;
  setup["completed"] = state.setup.completed;
  return setup;
}

// Reads the journal file as it stands, without the lock its writer holds.
Json journal_section(const fs::path& data_root) {
  using idempotency::EffectJournalState;
  Json journal = Json::object();
  Json counts = Json::object();
  for (const auto& entry : enum_texts(EffectJournalState{})) counts[std::string(entry.text)] = 0;
  auto bytes = foundation::read_file_bounded(idempotency::effect_journal_path(data_root),
                                             idempotency::kMaxEffectJournalBytes);
  if (!bytes) {
    journal["state"] = bytes.error().code == foundation::kFileNotFound ? "absent" : "unreadable";
  } else if (auto records = idempotency::read_journal_text(*bytes)) {
    journal["state"] = "readable";
    for (const auto& [key, record] : *records) {
      const std::string name(foundation::enum_text(record.state));
      counts[name] = counts[name].get<std::uint64_t>() + 1;
    }
  } else {
    journal["state"] = "unreadable";
  }
  journal["counts"] = std::move(counts);
  return journal;
}

}  // namespace

Json diagnostics_report(const DiagnosticsSources& sources) {
  Json report = Json::object();
  report["reportVersion"] = kDiagnosticsReportVersion;
  report["productVersion"] = std::string(platform::kProductVersion);
  report["bundleIdentifier"] = std::string(platform::kBundleIdentifier);
  report["platform"] = platform_section();
  report["dataRoot"] = sources.data_root.string();
  report["database"] = database_section(sources.database);
  report["keychain"] = keychain_section(sources.data_root);
  report["models"] = models_section(sources.data_root);
  report["setup"] = setup_section(sources.data_root);
  report["airGapMode"] = network::airgap::air_gap_mode_active();
  report["effectJournal"] = journal_section(sources.data_root);
  Json network = Json::object();
  network["available"] = network::reachability::native_network_available();
  report["network"] = std::move(network);
  if (sources.home.empty()) return report;
  return foundation::sanitize_home_paths_in_value(report, sources.home.string());
}

std::string diagnostics_report_text(const Json& report) {
  return foundation::write_pretty_json(report, 2, 0) + "\n";
}

}  // namespace vask::execution::diagnostics
