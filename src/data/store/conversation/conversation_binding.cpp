#include "data/store/conversation/conversation_binding.hpp"

#include <algorithm>
#include <utility>

#include "data/store/journal/normalization.hpp"

namespace vask::data::store {

namespace {

constexpr std::string_view kEntity = "chat_session";
constexpr std::string_view kLocalModelPrefix = "local_model_";
constexpr std::size_t kLocalModelIdBytes = 36;
constexpr std::size_t kProviderIdMaxChars = 120;
constexpr std::size_t kModelIdMaxChars = 240;
constexpr std::string_view kIncompleteSelection =
    "provider and model must form one complete supported selection";
constexpr std::string_view kModeMismatch = "chat model selection does not match its route mode";

NativeDataError refuse(std::string_view field, std::string_view diagnostic) {
  return NativeDataError::field(kDataInvalidField, kEntity, field, diagnostic);
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool is_local_model_id(std::string_view model_id) {
  if (model_id.size() == kBuiltInLocalModelId.size()) return model_id == kBuiltInLocalModelId;
  if (model_id.size() != kLocalModelIdBytes || !model_id.starts_with(kLocalModelPrefix)) {
    return false;
  }
  return std::ranges::all_of(model_id.substr(kLocalModelPrefix.size()), is_hex_digit);
}

bool is_open_provider(std::string_view provider_id) {
  return provider_id.starts_with("custom_") || provider_id == "synthetic" ||
         provider_id == "openrouter";
}

std::expected<ChatModelBinding, NativeDataError> normalize_chat_model_binding(
    ChatModelBinding binding, std::optional<ProviderCatalog> catalog) {
  const auto& [provider, model] = binding;
  if (!provider) {
    if (model && !is_local_model_id(*model)) {
      return std::unexpected(refuse("modelSelection", kIncompleteSelection));
    }
    return binding;
  }
  if (!model) return std::unexpected(refuse("modelSelection", kIncompleteSelection));
  if (is_open_provider(*provider) || !catalog) return binding;
  const auto entry = std::ranges::find(*catalog, *provider,
                                       &provider_catalog::CloudProviderDescriptor::provider_id);
  if (entry == catalog->end()) {
    return std::unexpected(
        refuse("providerId", "cloud provider is not in the pinned provider catalog"));
  }
  if (!entry->model(*model)) {
    return std::unexpected(
        refuse("modelId", "cloud model does not belong to the selected provider"));
  }
  return binding;
}

std::expected<ChatSessionRoutingMode, NativeDataError> chat_routing_mode_from_binding(
    const std::optional<std::string>& provider_id, const std::optional<std::string>& model_id) {
  if (!provider_id && !model_id) return ChatSessionRoutingMode::automatic;
  if (!provider_id && is_local_model_id(*model_id)) return ChatSessionRoutingMode::on_device;
  if (provider_id && model_id) return ChatSessionRoutingMode::cloud;
  return std::unexpected(NativeDataError::corrupt(kEntity, "modelSelection"));
}

std::expected<ChatModelBinding, NativeDataError> normalize_chat_model_selection(
    ChatSessionModelSelection selection, std::optional<ProviderCatalog> catalog) {
  ChatModelBinding binding;
  if (selection.provider_id) {
    auto provider =
        normalize_identifier(*selection.provider_id, kProviderIdMaxChars, kEntity, "providerId");
    if (!provider) return std::unexpected(std::move(provider.error()));
    binding.provider_id = std::move(*provider);
  }
  if (selection.model_id) {
    auto model = normalize_identifier(*selection.model_id, kModelIdMaxChars, kEntity, "modelId");
    if (!model) return std::unexpected(std::move(model.error()));
    binding.model_id = std::move(*model);
  }
  switch (selection.mode) {
    case ChatSessionRoutingMode::automatic:
      if (binding.provider_id || binding.model_id) {
        return std::unexpected(refuse("modelSelection", kModeMismatch));
      }
      return binding;
    case ChatSessionRoutingMode::on_device:
      if (binding.provider_id) return std::unexpected(refuse("modelSelection", kModeMismatch));
      if (!binding.model_id) binding.model_id = std::string(kBuiltInLocalModelId);
      if (!is_local_model_id(*binding.model_id)) {
        return std::unexpected(refuse("modelId", "local model identifier is invalid"));
      }
      return binding;
    case ChatSessionRoutingMode::cloud:
      break;
  }
  return normalize_chat_model_binding(std::move(binding), catalog);
}

}  // namespace vask::data::store
