#include "commands/cloud_commands.hpp"

#include "commands/cloud_connection_commands.hpp"
#include "desktop/command.hpp"
#include "foundation/record.hpp"

namespace vask::commands {

namespace {

using data::store::DataStore;
using desktop::Answer;
using desktop::Execution;
using desktop::Invocation;
using desktop::managed;
using desktop::string_argument;
using foundation::Json;
using startup::StartupStore;

template <class T>
Answer answer_of(const CloudConnectionResult<T>& result) {
  if (!result) return std::unexpected(foundation::write_json_value(result.error()));
  return foundation::write_json_value(*result);
}

// Runs `work` on the blocking pool; a failed task becomes worker_failed. The result travels in
// an optional because the pool treats a returned std::expected as its own error channel.
template <class Work>
Answer on_blocking_pool(const Invocation& call, std::string_view provider_id,
                        std::string_view model_id, Work work) {
  auto done = call.app.run_blocking([&work] { return std::optional(work()); });
  if (!done) {
    return std::unexpected(foundation::write_json_value(
        CloudConnectionError{CloudConnectionErrorCode::worker_failed, std::string(provider_id),
                             std::string(model_id), done.error().message}));
  }
  return answer_of(**done);
}

}  // namespace

foundation::Status register_cloud_commands(desktop::CommandTable& table,
                                           CloudCommandSettings settings) {
  const auto shared = std::make_shared<const CloudCommandSettings>(std::move(settings));
  // The connection tests stop when the application shuts down.
  auto stores_of = [shared](const Invocation& call, const StartupStore& startup,
                            const DataStore& data, const credentials::CredentialBackend& vault) {
    return CloudConnectionStores{startup, data, vault, shared->built_in_origin_override,
                                 call.app.shutdown_token()};
  };

  desktop::CommandDefinition definitions[] = {
      desktop::command("get_cloud_provider_catalog", Execution::synchronous)
          .with(managed<StartupStore>("startup"))
          .with(managed<DataStore>("store"))
          .runs([](const Invocation&, StartupStore& startup, DataStore& data) -> Answer {
            auto catalog = get_cloud_provider_catalog_with_stores(startup, data);
            if (!catalog) return desktop::reject_with_text(std::move(catalog.error()));
            return std::move(*catalog);
          }),
      desktop::command("sync_cloud_provider_catalog", Execution::asynchronous)
          .with(managed<StartupStore>("startup"))
          .with(managed<DataStore>("store"))
          .runs([shared](const Invocation& call, StartupStore& startup, DataStore& data) -> Answer {
            if (auto license = startup.require_license(); !license) {
              return desktop::reject_with_text(license.error().message);
            }
            auto app = call.app;
            auto synced = call.app.run_blocking([&] {
              return std::optional(catalog_sync::sync_catalog_if_due(
                  shared->catalog, data,
                  [&app](const Json& payload) {
                    app.emit_all(catalog_sync::kCatalogUpdatedEvent, payload);
                  },
                  app.shutdown_token()));
            });
            if (!synced) return desktop::reject_with_text("catalog_sync_unavailable");
            if (!**synced) return desktop::reject_with_text(std::string((*synced)->error()));
            return Json(nullptr);
          }),
      desktop::command("connect_cloud_provider", Execution::asynchronous)
          .with(managed<StartupStore>("startup"))
          .with(managed<DataStore>("store"))
          .with(managed<credentials::CredentialBackend>("credentials"))
          .with(string_argument("providerId"))
          .with(string_argument("modelId"))
          .with(string_argument("apiKey"))
          .runs([stores_of](const Invocation& call, StartupStore& startup, DataStore& data,
                            credentials::CredentialBackend& vault, std::string provider_id,
                            std::string model_id, std::string api_key) -> Answer {
            auto key = std::make_shared<foundation::SecretString>(std::move(api_key));
            return on_blocking_pool(call, provider_id, model_id, [&, key] {
              return connect_cloud_provider_with_stores(stores_of(call, startup, data, vault),
                                                        provider_id, model_id, std::move(*key));
            });
          }),
      desktop::command("connect_custom_provider", Execution::asynchronous)
          .with(managed<StartupStore>("startup"))
          .with(managed<DataStore>("store"))
          .with(managed<credentials::CredentialBackend>("credentials"))
          .with(string_argument("displayName"))
          .with(string_argument("baseUrl"))
          .with(string_argument("apiKey"))
          .with(
              desktop::argument("modelIds", foundation::read_json_value<std::vector<std::string>>))
          .runs([stores_of](const Invocation& call, StartupStore& startup, DataStore& data,
                            credentials::CredentialBackend& vault, std::string display_name,
                            std::string base_url, std::string api_key,
                            std::vector<std::string> model_ids) -> Answer {
            auto key = std::make_shared<foundation::SecretString>(std::move(api_key));
            const std::string first = model_ids.empty() ? std::string() : model_ids.front();
            return on_blocking_pool(call, "custom", first, [&, key] {
              return connect_custom_provider_with_stores(stores_of(call, startup, data, vault),
                                                         display_name, base_url, model_ids,
                                                         std::move(*key));
            });
          }),
      desktop::command("verify_saved_cloud_provider", Execution::asynchronous)
          .with(managed<StartupStore>("startup"))
          .with(managed<DataStore>("store"))
          .with(managed<credentials::CredentialBackend>("credentials"))
          .with(string_argument("providerId"))
          .with(string_argument("modelId"))
          .runs([stores_of](const Invocation& call, StartupStore& startup, DataStore& data,
                            credentials::CredentialBackend& vault, std::string provider_id,
                            std::string model_id) -> Answer {
            return on_blocking_pool(call, provider_id, model_id, [&] {
              return verify_saved_cloud_provider_with_stores(stores_of(call, startup, data, vault),
                                                             provider_id, model_id);
            });
          }),
      desktop::command("delete_cloud_provider_credential", Execution::asynchronous)
          .with(managed<StartupStore>("startup"))
          .with(managed<DataStore>("store"))
          .with(managed<credentials::CredentialBackend>("credentials"))
          .with(string_argument("providerId"))
          .runs([stores_of](const Invocation& call, StartupStore& startup, DataStore& data,
                            credentials::CredentialBackend& vault,
                            std::string provider_id) -> Answer {
            return on_blocking_pool(call, provider_id, "", [&] {
              return delete_cloud_provider_credential_with_stores(
                  stores_of(call, startup, data, vault), provider_id);
            });
          }),
      desktop::command("get_cloud_model_dependencies", Execution::asynchronous)
          .with(managed<StartupStore>("startup"))
          .with(managed<DataStore>("store"))
          .with(string_argument("providerId"))
          .runs([](const Invocation&, StartupStore& startup, DataStore& data,
                   std::string provider_id) -> Answer {
            auto summary = get_cloud_model_dependencies_with_stores(startup, data, provider_id);
            if (!summary) return std::unexpected(foundation::write_json_value(summary.error()));
            return foundation::write_json_value(*summary);
          }),
      desktop::command("reassign_cloud_model_dependencies", Execution::asynchronous)
          .with(managed<StartupStore>("startup"))
          .with(managed<DataStore>("store"))
          .with(string_argument("providerId"))
          .with(desktop::optional_argument("replacementProviderId",
                                           foundation::record_scalars::read_string))
          .with(string_argument("replacementModelId"))
          .runs([](const Invocation&, StartupStore& startup, DataStore& data,
                   std::string provider_id, std::optional<std::string> replacement_provider_id,
                   std::string replacement_model_id) -> Answer {
            auto summary = reassign_cloud_model_dependencies_with_stores(
                startup, data, provider_id,
                replacement_provider_id ? std::optional<std::string_view>(*replacement_provider_id)
                                        : std::nullopt,
                replacement_model_id);
            if (!summary) return std::unexpected(foundation::write_json_value(summary.error()));
            return foundation::write_json_value(*summary);
          }),
  };
  for (desktop::CommandDefinition& definition : definitions) {
    if (auto added = table.add(std::move(definition)); !added) return added;
  }
  return {};
}

}  // namespace vask::commands
