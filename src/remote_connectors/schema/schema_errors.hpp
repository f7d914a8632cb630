// The codes of the schema checks' errors, and the result they return.
#pragma once

#include <expected>
#include <string_view>

#include "remote_connectors/schema/remote_connector_error.hpp"

namespace vask::remote_connectors::schema {

using contracts::RemoteConnectorError;
using SchemaStatus = std::expected<void, RemoteConnectorError>;

inline constexpr std::string_view kRemoteSchemaInvalid = "remote_schema_invalid";
inline constexpr std::string_view kRemoteSchemaTooLarge = "remote_schema_too_large";
inline constexpr std::string_view kRemoteArgumentsSchemaMismatch =
    "remote_arguments_schema_mismatch";

}  // namespace vask::remote_connectors::schema
