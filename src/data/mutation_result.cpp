#include "data/mutation_result.hpp"

#include "foundation/digest.hpp"

namespace vask::data {

std::string mutation_receipt_id(std::string_view operation_id) {
  return "data-receipt-" + foundation::sha256_hex(operation_id);
}

}  // namespace vask::data
