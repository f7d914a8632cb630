#include "data/store/journal/accessors.hpp"
#include "data/store/providers/provider_store.hpp"
#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"
#include "http/url_parts.hpp"

namespace vask::data::store::provider_store {

namespace {

constexpr std::string_view kEntityKind = "custom_provider";
constexpr std::size_t kMaxCustomModels = 50;
constexpr std::size_t kMaxDisplayNameCharacters = 80;
constexpr std::size_t kCustomIdHexDigits = 24;

NativeDataError field_error(std::string_view field, std::string_view diagnostic) {
  return NativeDataError::field(kDataInvalidField, kEntityKind, field, diagnostic);
}

struct Endpoint {
  std::string origin;
  std::string path;
};

std::expected<Endpoint, NativeDataError> parse_base_url(std::string_view base_url) {
  const auto invalid = std::unexpected(field_error("baseUrl", "enter a valid HTTPS URL"));
  const std::string text(foundation::trim_white_space(base_url));
  std::optional<http::UrlParts> url = http::parse_url(text);
  if (!url) return invalid;
  if (url->scheme != "https" && !(url->scheme == "http" && http::is_loopback_host(url->host))) {
    return std::unexpected(
        field_error("baseUrl", "use HTTPS, or HTTP only for a loopback endpoint"));
  }
  if (url->has_credentials || url->has_query || url->has_fragment) return invalid;
  Endpoint endpoint{url->scheme + "://" + url->host, url->path};
  if (url->port) endpoint.origin += ":" + *url->port;
  while (endpoint.path.ends_with('/')) endpoint.path.pop_back();
  endpoint.path += "/chat/completions";
  return endpoint;
}

}  // namespace

std::expected<provider_catalog::CloudProviderDescriptor, NativeDataError>
custom_provider_descriptor(std::string_view display_name, std::string_view base_url,
                           const std::vector<std::string>& model_ids) {
  auto endpoint = parse_base_url(base_url);
  if (!endpoint) return std::unexpected(std::move(endpoint.error()));
  if (model_ids.empty() || model_ids.size() > kMaxCustomModels) {
    return std::unexpected(field_error("modelIds", "enter between 1 and 50 model IDs"));
  }
  std::vector<std::string> ids;
  for (const std::string& id : model_ids) {
    std::string trimmed(foundation::trim_white_space(id));
    if (trimmed.empty())
      return std::unexpected(field_error("modelIds", "enter between 1 and 50 model IDs"));
    ids.push_back(std::move(trimmed));
  }
  const std::string name(foundation::trim_white_space(display_name));
  if (name.empty() || foundation::count_scalar_values(name) > kMaxDisplayNameCharacters) {
    return std::unexpected(field_error("displayName", "enter a name of 1 to 80 characters"));
  }
  foundation::Json definition = foundation::Json::array({endpoint->origin, endpoint->path, ids});
  provider_catalog::CloudProviderDescriptor descriptor;
  descriptor.provider_id =
      "custom_" + foundation::digest_compact_json(definition).substr(0, kCustomIdHexDigits);
  descriptor.display_name = name;
  descriptor.display_name_key = name;
  descriptor.protocol = provider_catalog::ProviderProtocol::open_ai_chat_completions;
  descriptor.supports_strict_json_schema = false;
  descriptor.origin = std::move(endpoint->origin);
  descriptor.endpoint_path = std::move(endpoint->path);
  descriptor.default_model_id = ids.front();
  for (const std::string& id : ids) {
    descriptor.models.push_back({id, id, kCustomModelContextWindow, kCustomModelMaxOutputTokens});
  }
  descriptor.custom = true;
  return descriptor;
}

std::expected<provider_catalog::CloudProviderDescriptor, NativeDataError>
upsert_custom_cloud_provider(const DataStore& store, std::string_view display_name,
                             std::string_view base_url, const std::vector<std::string>& model_ids) {
  using Outcome = std::expected<provider_catalog::CloudProviderDescriptor, NativeDataError>;
  auto descriptor = custom_provider_descriptor(display_name, base_url, model_ids);
  if (!descriptor) return descriptor;
  foundation::Json ids = foundation::Json::array();
  for (const auto& model : descriptor->models) ids.push_back(model.model_id);
  return with_write_locked_connection(
      store,
      [&](Connection& connection) -> Outcome {
        SqlResult<Statement> statement = connection.prepare(
            "INSERT INTO custom_cloud_providers (provider_id, display_name, origin, endpoint_path, "
            "model_ids_json, created_at_ms, updated_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6) "
            "ON CONFLICT(provider_id) DO UPDATE SET display_name = excluded.display_name, "
            "origin = excluded.origin, endpoint_path = excluded.endpoint_path, "
            "model_ids_json = excluded.model_ids_json, "
            "updated_at_ms = max(excluded.updated_at_ms, created_at_ms)");
        if (!statement) return std::unexpected(statement.error().storage());
        if (SqlStatus bound = statement->bind_all(descriptor->provider_id, descriptor->display_name,
                                                  descriptor->origin, descriptor->endpoint_path,
                                                  foundation::write_compact_json(ids),
                                                  foundation::unix_time_ms_i64());
            !bound) {
          return std::unexpected(bound.error().storage());
        }
        if (SqlStatus done = statement->execute(); !done) {
          return std::unexpected(done.error().storage());
        }
        return std::move(*descriptor);
      },
      [](const AccessFailure& failure) -> Outcome { return std::unexpected(failure.error); });
}

}  // namespace vask::data::store::provider_store
