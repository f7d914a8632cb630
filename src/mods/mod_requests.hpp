// The requests of the mod capabilities as a model writes them: read or replace one state value of
// a mod, read one of its assets. Unknown keys refused.
#pragma once

#include <optional>
#include <string>

#include "foundation/record.hpp"

namespace vask::mods {

// "mods.state.read".
struct ModStateReadRequest {
  std::string mod_id;
  std::string key;

  friend bool operator==(const ModStateReadRequest&, const ModStateReadRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ModStateReadRequest;
    return closed_record("ModStateReadRequest", required(&T::mod_id, "modId"),
                         required(&T::key, "key"));
  }
};

// "mods.state.replace"; no value (absent or null) replaces the state with none.
struct ModStateReplaceRequest {
  std::string mod_id;
  std::string key;
  std::optional<std::string> value;

  friend bool operator==(const ModStateReplaceRequest&, const ModStateReplaceRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ModStateReplaceRequest;
    return closed_record("ModStateReplaceRequest", required(&T::mod_id, "modId"),
                         required(&T::key, "key"), optional(&T::value, "value"));
  }
};

// "mods.asset.read".
struct ModAssetReadRequest {
  std::string mod_id;
  std::string asset_path;

  friend bool operator==(const ModAssetReadRequest&, const ModAssetReadRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ModAssetReadRequest;
    return closed_record("ModAssetReadRequest", required(&T::mod_id, "modId"),
                         required(&T::asset_path, "assetPath"));
  }
};

}  // namespace vask::mods
