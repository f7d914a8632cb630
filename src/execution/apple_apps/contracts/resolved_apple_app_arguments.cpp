#include "execution/apple_apps/contracts/resolved_apple_app_arguments.hpp"

#include <utility>

#include "execution/web/observations/tagged_union_json.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::apple_apps::contracts {

foundation::Json ResolvedAppleAppArguments::to_json_value() const {
  return web::observations::write_tagged_union(*this);
}

std::string ResolvedAppleAppArguments::to_json_text() const {
  return foundation::write_compact_json(to_json_value());
}

foundation::Result<ResolvedAppleAppArguments> ResolvedAppleAppArguments::from_json_value(
    const foundation::Json& value) {
  ResolvedAppleAppArguments record;
  auto read = web::observations::read_tagged_union(value, record);
  if (!read) return std::unexpected(std::move(read.error()));
  return record;
}

}  // namespace vask::execution::apple_apps::contracts
