#include "execution/web/observations/public_evidence_id.hpp"

#include "foundation/digest.hpp"

namespace vask::execution::web::observations {

std::string compact_public_evidence_id(std::string_view result_id, std::string_view text_digest) {
  std::string input = "vask.public_result_evidence.v1";
  input += '\0';
  input += result_id;
  input += '\0';
  input += text_digest;
  return "evidence_" + foundation::sha256_hex(input);
}

}  // namespace vask::execution::web::observations
