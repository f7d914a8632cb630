// The parts of a provider connection receipt that the vault checks before it keeps a key. The
// full receipt belongs to the connection test; its caller fills this in from it.
#pragma once

#include <string>

namespace vask::credentials {

struct ConnectionReceiptSummary {
  std::string provider_id;
  std::string model_id;
  std::string status;  // "verified" for a passed connection test
};

}  // namespace vask::credentials
