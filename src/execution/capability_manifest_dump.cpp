#include "execution/capability_manifest_dump.hpp"

#include <utility>

#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"

namespace vask::execution {

foundation::Result<std::string> capability_manifest_dump_text(
    const routing::CapabilityManifest& manifest) {
  foundation::Json descriptors = foundation::Json::object();
  for (const auto& [id, descriptor] : manifest.descriptors()) {
    if (auto valid = routing::validate_descriptor(descriptor); !valid) {
      return std::unexpected(std::move(valid.error()));
    }
    descriptors[id] = foundation::write_json_value(descriptor);
  }
  auto digest = manifest.digest();
  if (!digest) return std::unexpected(std::move(digest.error()));

  foundation::Json product_only = foundation::Json::array();
  for (const std::string& id : manifest.product_only_ids()) product_only.push_back(id);
  foundation::Json dump = foundation::Json::object();
  dump["manifestVersion"] = manifest.version();
  dump["manifestDigest"] = std::move(*digest);
  dump["descriptors"] = std::move(descriptors);
  dump["productOnlyCapabilityIds"] = std::move(product_only);
  return foundation::write_pretty_json(dump, 2, 0) + "\n";
}

}  // namespace vask::execution
