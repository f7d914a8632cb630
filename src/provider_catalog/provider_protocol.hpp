// The three request shapes a cloud provider can speak, and the error of the provider and model
// lookups of the catalog.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "foundation/record_enum.hpp"

namespace vask::provider_catalog {

enum class ProviderProtocol : std::uint8_t {
  google_generate_content,
  anthropic_messages,
  open_ai_chat_completions,
};

constexpr auto enum_texts(ProviderProtocol) {
  using enum ProviderProtocol;
  return std::to_array<foundation::EnumText<ProviderProtocol>>({
      {google_generate_content, "google_generate_content"},
      {anthropic_messages, "anthropic_messages"},
      {open_ai_chat_completions, "open_ai_chat_completions"},
  });
}

enum class ProviderCatalogError : std::uint8_t {
  UnknownProvider,
  UnknownModel,
};

// "provider identifier is not in the Zelk 2 catalog" or "model identifier is not available for
// this provider".
std::string_view provider_catalog_error_message(ProviderCatalogError error);

}  // namespace vask::provider_catalog
