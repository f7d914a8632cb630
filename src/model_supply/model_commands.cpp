#include "model_supply/model_commands.hpp"

#include <optional>
#include <utility>

#include "data/store/data_store.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/local_models/local_model_store.hpp"
#include "data/store/providers/cloud_connection_store.hpp"
#include "desktop/command.hpp"
#include "desktop/native_dialogs.hpp"
#include "foundation/clock.hpp"
#include "foundation/record.hpp"
#include "model_supply/model_inspection.hpp"
#include "model_supply/model_supply.hpp"
#include "model_supply/setup_readiness.hpp"
#include "model_supply/verified_artifacts.hpp"
#include "startup/startup_store.hpp"

namespace vask::model_supply {

namespace {

using data::NativeDataError;
using data::store::DataStore;
using desktop::Answer;
using desktop::Execution;
using desktop::Invocation;
using desktop::managed;
using desktop::NativeDialogs;
using desktop::string_argument;
using foundation::Json;
using model_registry::LocalModelRecord;
using startup::StartupStore;
namespace store = data::store::local_model_store;

using Outcome = std::expected<Json, NativeDataError>;

const desktop::FileTypeFilter kGgufFilter{"GGUF models", {"gguf"}};

NativeDataError coded(const foundation::Error& error) {
  return NativeDataError::make(error.code, error.message);
}

template <class T>
Outcome json_of(std::expected<T, NativeDataError> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return foundation::write_json_value(*result);
}

// Runs `work` on the blocking pool. The outcome travels in an optional because the pool treats a
// returned std::expected as its own error channel.
template <class Work>
Answer on_blocking_pool(const Invocation& call, Work work) {
  auto done = call.app.run_blocking([&work] { return std::optional<Outcome>(work()); });
  if (!done) {
    return std::unexpected(foundation::write_json_value(
        NativeDataError::make("model_supply_worker_failed", done.error().message)));
  }
  if (!**done) return std::unexpected(foundation::write_json_value((*done)->error()));
  return std::move(***done);
}

// The registry's list with the built-in model's real file state.
std::expected<std::vector<LocalModelRecord>, NativeDataError> listed_models(
    const DataStore& data, const ModelSupply& supply) {
  auto models = store::list_local_models(data);
  if (!models) return models;
  for (LocalModelRecord& model : *models) {
    if (model.built_in) model.state = built_in_model_state(supply);
  }
  return models;
}

LocalModelRecord projected(LocalModelRecord record, const ModelSupply& supply) {
  if (record.built_in) record.state = built_in_model_state(supply);
  return record;
}

// After a change: records the readiness and sends the new list to every window.
void announce(const desktop::AppHandle& app, const DataStore& data, const StartupStore& startup,
              const ModelSupply& supply) {
  static_cast<void>(refresh_setup_state(data, startup, supply));
  if (auto models = listed_models(data, supply)) {
    app.emit_all(kLocalModelsUpdatedEvent, foundation::write_json_value(*models));
  }
}

// A changed model record, announced when the change succeeded.
Outcome changed(const Invocation& call, const DataStore& data, const StartupStore& startup,
                const ModelSupply& supply,
                std::expected<LocalModelRecord, NativeDataError> record) {
  if (!record) return std::unexpected(std::move(record.error()));
  announce(call.app, data, startup, supply);
  return foundation::write_json_value(projected(std::move(*record), supply));
}

// A model the user adds becomes the default when the current default cannot answer: its file is
// missing or changed, or the built-in model is not on this computer.
std::expected<LocalModelRecord, NativeDataError> default_when_needed(const DataStore& data,
                                                                     const ModelSupply& supply,
                                                                     LocalModelRecord added) {
  if (added.is_default || added.state != model_registry::LocalModelState::ready) return added;
  auto models = listed_models(data, supply);
  if (!models) return std::unexpected(std::move(models.error()));
  for (const LocalModelRecord& model : *models) {
    if (model.is_default && model.state == model_registry::LocalModelState::ready) return added;
  }
  return store::set_default_local_model(data, added.model_id);
}

// The GGUF file the user picks: nothing when the picker was cancelled.
std::expected<std::optional<std::filesystem::path>, NativeDataError> pick_model_file(
    NativeDialogs& dialogs) {
  auto picked = dialogs.pick_file({kGgufFilter});
  if (!picked) return std::unexpected(coded(picked.error()));
  if (!*picked) return std::optional<std::filesystem::path>();
  const std::filesystem::path* path = (*picked)->local_path();
  if (path == nullptr) {
    return std::unexpected(NativeDataError::make(
        kLocalModelInvalid, "the picker returned a location that is not a local file"));
  }
  return std::optional(*path);
}

struct SetupModel {
  std::string artifact_id;
  std::string file_name;
  ArtifactFileState state = ArtifactFileState::missing;
  // The build pins the file and names where to fetch it: a download can start.
  bool downloadable = false;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SetupModel;
    return closed_record("SetupModel",
                         required(&T::artifact_id, "artifactId"),
                         required(&T::file_name, "fileName"),
                         required(&T::state, "state"),
                         required(&T::downloadable, "downloadable"));
  }
};

struct SetupStateAnswer {
  bool license_accepted = false;
  std::string current_license_version;
  bool assistant_model_ready = false;
  bool routing_model_ready = false;
  bool completed = false;
  std::vector<SetupModel> models;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SetupStateAnswer;
    return closed_record("SetupStateAnswer",
                         required(&T::license_accepted, "licenseAccepted"),
                         required(&T::current_license_version, "currentLicenseVersion"),
                         required(&T::assistant_model_ready, "assistantModelReady"),
                         required(&T::routing_model_ready, "routingModelReady"),
                         required(&T::completed, "completed"),
                         required(&T::models, "models"));
  }
};

Outcome setup_state(const DataStore& data, const StartupStore& startup,
                    const ModelSupply& supply) {
  if (auto refreshed = refresh_setup_state(data, startup, supply); !refreshed) {
    return std::unexpected(NativeDataError::make("startup_state_unavailable",
                                                 refreshed.error().message));
  }
  auto state = startup.state();
  if (!state) {
    return std::unexpected(
        NativeDataError::make("startup_state_unavailable", state.error().message));
  }
  SetupStateAnswer answer;
  answer.license_accepted = state->accepted_license_version == startup::kCurrentLicenseVersion;
  answer.current_license_version = std::string(startup::kCurrentLicenseVersion);
  answer.assistant_model_ready = state->setup.assistant_model_ready;
  answer.routing_model_ready = state->setup.routing_model_ready;
  answer.completed = state->setup.completed;
  for (const ModelArtifact& artifact : supply.manifest().artifacts) {
    const ArtifactFileState file = artifact_file_state(supply.model_root(), artifact);
    answer.models.push_back(SetupModel{artifact.id, artifact.file_name, file,
                                       file != ArtifactFileState::unpinned && artifact.url.has_value()});
  }
  return foundation::write_json_value(answer);
}

Outcome download_status(foundation::Result<DownloadStatus> status) {
  if (!status) return std::unexpected(coded(status.error()));
  return foundation::write_json_value(*status);
}

// The commands that take the store, the setup-journey store and model supply.
template <class Body>
desktop::CommandDefinition model_command(std::string_view name, Body body) {
  return desktop::command(std::string(name), Execution::asynchronous)
      .with(managed<DataStore>("store"))
      .with(managed<StartupStore>("startup"))
      .with(managed<ModelSupply>("models"))
      .runs(std::move(body));
}

template <class Body>
desktop::CommandDefinition model_command_with_id(std::string_view name, std::string_view key,
                                                 Body body) {
  return desktop::command(std::string(name), Execution::asynchronous)
      .with(managed<DataStore>("store"))
      .with(managed<StartupStore>("startup"))
      .with(managed<ModelSupply>("models"))
      .with(string_argument(std::string(key)))
      .runs(std::move(body));
}

std::vector<desktop::CommandDefinition> definitions() {
  std::vector<desktop::CommandDefinition> commands;
  commands.push_back(model_command(
      "list_local_models",
      [](const Invocation& call, DataStore& data, StartupStore&, ModelSupply& supply) {
        return on_blocking_pool(call, [&] { return json_of(listed_models(data, supply)); });
      }));
  commands.push_back(
      desktop::command("add_local_model", Execution::asynchronous)
          .with(managed<DataStore>("store"))
          .with(managed<StartupStore>("startup"))
          .with(managed<ModelSupply>("models"))
          .with(managed<NativeDialogs>("dialogs"))
          .runs([](const Invocation& call, DataStore& data, StartupStore& startup,
                   ModelSupply& supply, NativeDialogs& dialogs) {
            return on_blocking_pool(call, [&]() -> Outcome {
              auto picked = pick_model_file(dialogs);
              if (!picked) return std::unexpected(std::move(picked.error()));
              if (!*picked) return Json(nullptr);
              auto inspected = inspect_local_model(**picked, foundation::unix_time_ms_i64());
              if (!inspected) return std::unexpected(std::move(inspected.error()));
              auto added = store::upsert_local_model(data, *inspected);
              if (added) added = default_when_needed(data, supply, std::move(*added));
              return changed(call, data, startup, supply, std::move(added));
            });
          }));
  commands.push_back(
      desktop::command("replace_local_model", Execution::asynchronous)
          .with(managed<DataStore>("store"))
          .with(managed<StartupStore>("startup"))
          .with(managed<ModelSupply>("models"))
          .with(managed<NativeDialogs>("dialogs"))
          .with(string_argument("modelId"))
          .runs([](const Invocation& call, DataStore& data, StartupStore& startup,
                   ModelSupply& supply, NativeDialogs& dialogs, std::string model_id) {
            return on_blocking_pool(call, [&]() -> Outcome {
              if (model_id == model_registry::kBuiltInModelId) {
                return json_of(store::replace_local_model(data, model_id, {}));
              }
              auto picked = pick_model_file(dialogs);
              if (!picked) return std::unexpected(std::move(picked.error()));
              if (!*picked) return Json(nullptr);
              auto inspected = inspect_local_model(**picked, foundation::unix_time_ms_i64());
              if (!inspected) return std::unexpected(std::move(inspected.error()));
              return changed(call, data, startup, supply,
                             store::replace_local_model(data, model_id, *inspected));
            });
          }));
  commands.push_back(
      desktop::command("rename_local_model", Execution::asynchronous)
          .with(managed<DataStore>("store"))
          .with(managed<StartupStore>("startup"))
          .with(managed<ModelSupply>("models"))
          .with(string_argument("modelId"))
          .with(string_argument("displayName"))
          .runs([](const Invocation& call, DataStore& data, StartupStore& startup,
                   ModelSupply& supply, std::string model_id, std::string display_name) {
            return on_blocking_pool(call, [&] {
              return changed(call, data, startup, supply,
                             store::rename_local_model(data, model_id,
                                                       clean_display_name(display_name)));
            });
          }));
  commands.push_back(model_command_with_id(
      "set_default_local_model", "modelId",
      [](const Invocation& call, DataStore& data, StartupStore& startup, ModelSupply& supply,
         std::string model_id) {
        return on_blocking_pool(call, [&] {
          return changed(call, data, startup, supply,
                         store::set_default_local_model(data, model_id));
        });
      }));
  commands.push_back(model_command_with_id(
      "reverify_local_model", "modelId",
      [](const Invocation& call, DataStore& data, StartupStore& startup, ModelSupply& supply,
         std::string model_id) {
        return on_blocking_pool(call, [&]() -> Outcome {
          if (model_id == model_registry::kBuiltInModelId) {
            auto artifact = supply.manifest().artifact(kAssistantModelArtifactId);
            if (!artifact) {
              return std::unexpected(NativeDataError::make(kArtifactUnknown,
                                                           artifact.error().message));
            }
            auto verified = verify_and_record_artifact(supply.model_root(), *artifact);
            if (!verified) return std::unexpected(coded(verified.error()));
          }
          return changed(call, data, startup, supply, store::reverify_local_model(data, model_id));
        });
      }));
  commands.push_back(model_command_with_id(
      "get_local_model_dependencies", "modelId",
      [](const Invocation& call, DataStore& data, StartupStore&, ModelSupply&,
         std::string model_id) {
        return on_blocking_pool(call, [&] {
          return json_of(data::store::with_connection(
              data, [&](data::store::Connection& connection) {
                return store::local_model_dependencies(connection, model_id);
              }));
        });
      }));
  commands.push_back(
      desktop::command("remove_local_model", Execution::asynchronous)
          .with(managed<DataStore>("store"))
          .with(managed<StartupStore>("startup"))
          .with(managed<ModelSupply>("models"))
          .with(string_argument("modelId"))
          .with(desktop::optional_argument("replacementModelId",
                                           foundation::record_scalars::read_string))
          .runs([](const Invocation& call, DataStore& data, StartupStore& startup,
                   ModelSupply& supply, std::string model_id,
                   std::optional<std::string> replacement) {
            return on_blocking_pool(call, [&]() -> Outcome {
              auto removed = store::remove_local_model(
                  data, model_id,
                  replacement ? std::optional<std::string_view>(*replacement) : std::nullopt);
              if (!removed) return std::unexpected(std::move(removed.error()));
              announce(call.app, data, startup, supply);
              return Json(*removed);
            });
          }));
  commands.push_back(model_command(
      "list_cloud_model_connections",
      [](const Invocation& call, DataStore& data, StartupStore&, ModelSupply&) {
        return on_blocking_pool(call, [&] {
          return json_of(data::store::cloud_connection_store::list_cloud_model_connections(data));
        });
      }));
  commands.push_back(model_command_with_id(
      "download_model_artifact", "artifactId",
      [](const Invocation& call, DataStore&, StartupStore&, ModelSupply& supply,
         std::string artifact_id) {
        return on_blocking_pool(call, [&] {
          // The sinks outlive this call on the download's thread, which model supply (managed
          // state) owns: they hold the application weakly, or it would own itself and never be
          // released. Shut-down joins the downloads before it lets go of the application.
          auto progress = [app = call.app.weak()](const DownloadProgress& received) {
            if (auto running = app.lock()) {
              running->emit_all(kModelDownloadProgressEvent,
                                foundation::write_json_value(received));
            }
          };
          auto finish = [app = call.app.weak()](const DownloadStatus& status) {
            if (status.state != DownloadState::completed) return;
            auto running = app.lock();
            if (!running) return;
            auto data = running->state<DataStore>();
            auto startup = running->state<StartupStore>();
            auto supply = running->state<ModelSupply>();
            if (data && startup && supply) announce(*running, *data, *startup, *supply);
          };
          return download_status(supply.downloads().start(artifact_id, progress, finish));
        });
      }));
  commands.push_back(model_command_with_id(
      "cancel_model_download", "artifactId",
      [](const Invocation& call, DataStore&, StartupStore&, ModelSupply& supply,
         std::string artifact_id) {
        return on_blocking_pool(
            call, [&] { return download_status(supply.downloads().cancel(artifact_id)); });
      }));
  commands.push_back(model_command_with_id(
      "get_model_download_status", "artifactId",
      [](const Invocation& call, DataStore&, StartupStore&, ModelSupply& supply,
         std::string artifact_id) {
        return on_blocking_pool(
            call, [&] { return download_status(supply.downloads().status(artifact_id)); });
      }));
  commands.push_back(model_command(
      "get_setup_state",
      [](const Invocation& call, DataStore& data, StartupStore& startup, ModelSupply& supply) {
        return on_blocking_pool(call, [&] { return setup_state(data, startup, supply); });
      }));
  commands.push_back(model_command(
      "accept_license",
      [](const Invocation& call, DataStore& data, StartupStore& startup, ModelSupply& supply) {
        return on_blocking_pool(call, [&]() -> Outcome {
          if (auto accepted = startup.accept_license(foundation::unix_time_ms_i64()); !accepted) {
            return std::unexpected(
                NativeDataError::make("startup_state_unavailable", accepted.error().message));
          }
          return setup_state(data, startup, supply);
        });
      }));
  return commands;
}

}  // namespace

std::vector<std::string> model_command_names() {
  std::vector<std::string> names;
  for (const desktop::CommandDefinition& definition : definitions()) {
    names.push_back(definition.name);
  }
  return names;
}

foundation::Status register_model_commands(desktop::CommandTable& table) {
  for (desktop::CommandDefinition& definition : definitions()) {
    if (auto added = table.add(std::move(definition)); !added) return added;
  }
  return {};
}

}  // namespace vask::model_supply
