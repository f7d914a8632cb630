// The error of every remote-connector operation. It lives with the schema subset, the lowest part
// of the remote connectors, so that the connector runtime above can share it.
#pragma once

#include <string>
#include <string_view>

namespace vask::remote_connectors::contracts {

struct RemoteConnectorError {
  std::string code;        // fixed snake_case, e.g. "remote_schema_invalid"
  std::string diagnostic;  // an English sentence; also the error's display text
  bool outcome_unknown =
      false;  // the remote side may have applied a write although the call failed

  // A code and a sentence, with outcome_unknown false.
  static RemoteConnectorError create(std::string_view code, std::string_view diagnostic) {
    return RemoteConnectorError{std::string(code), std::string(diagnostic), false};
  }

  friend bool operator==(const RemoteConnectorError&, const RemoteConnectorError&) = default;
};

}  // namespace vask::remote_connectors::contracts
