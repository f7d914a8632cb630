// Which model a chat may be bound to, and which routing mode a stored binding stands for. Pure
// functions: the catalog is handed in by the caller, nothing here touches the store.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "data/chat_records.hpp"
#include "data/native_data_error.hpp"
#include "provider_catalog/cloud_provider_descriptor.hpp"

namespace vask::data::store {

inline constexpr std::string_view kBuiltInLocalModelId = "gemma-4-e2b-it-qat-q4_0";

// The providers a write checks a cloud binding against, with their model ids. Where a function
// takes an optional catalog, none means shape checks only: used to replay a request that was
// committed when the catalog was another.
using ProviderCatalog = std::span<const provider_catalog::CloudProviderDescriptor>;

struct ChatModelBinding {
  std::optional<std::string> provider_id;
  std::optional<std::string> model_id;

  friend bool operator==(const ChatModelBinding&, const ChatModelBinding&) = default;
};

// True for the built-in local model id, or for "local_model_" followed by 24 hexadecimal digits
// of either case (36 bytes). Exact bytes: no trimming, no case folding of the prefix.
bool is_local_model_id(std::string_view model_id);

// Whether the provider takes any model id: "custom_…", "synthetic" or "openrouter".
bool is_open_provider(std::string_view provider_id);

// Checks a binding for a write; returns it unchanged when admissible. A model without provider
// must be local; a provider needs a model; an open provider takes any model; any other provider
// must be in `catalog` with that model. Refusals are "data_invalid_field" for "chat_session" on
// "modelSelection", "providerId" or "modelId".
// Requires: both ids already trimmed and validated as identifiers.
std::expected<ChatModelBinding, NativeDataError> normalize_chat_model_binding(
    ChatModelBinding binding, std::optional<ProviderCatalog> catalog);

// The routing mode of a stored binding, from its shape alone: none/none automatic, a local model
// alone on_device, provider and model cloud. Whether a cloud model is still offered is checked
// when the chat runs a turn. A shape that is never valid (a provider without a model, a model
// alone that is not local) is "data_corrupt" for "chat_session", field "modelSelection".
std::expected<ChatSessionRoutingMode, NativeDataError> chat_routing_mode_from_binding(
    const std::optional<std::string>& provider_id, const std::optional<std::string>& model_id);

// Turns the interface's model choice into a binding to store: ids trimmed and validated (provider
// up to 120, model up to 240 characters); automatic takes no ids; on_device takes no provider and
// defaults to the built-in local model, which must be a local id; cloud goes through
// normalize_chat_model_binding. Refusals are "data_invalid_field" for "chat_session".
std::expected<ChatModelBinding, NativeDataError> normalize_chat_model_selection(
    ChatSessionModelSelection selection, std::optional<ProviderCatalog> catalog);

}  // namespace vask::data::store
