#include "data/project_records.hpp"

namespace vask::data {

void write_member(const foundation::RecordField<ArtifactRecord, std::string>& field,
                  const ArtifactRecord& record, foundation::Json& object) {
  if (field.member == &ArtifactRecord::canonical_path) return;
  foundation::record_detail::write_member(field, record, object);
}

}  // namespace vask::data
