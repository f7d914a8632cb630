// The saved memories of a turn with an active agent as one bounded context segment: a small JSON
// document that labels them reference data, never instructions, holds the records that fit
// 4,000 bytes in their given order, and carries only records whose content matches its digest.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "data/memory_records.hpp"
#include "data/native_data_error.hpp"
#include "routing/contracts.hpp"

namespace vask::turns::selection {

inline constexpr std::string_view kAmbientSavedMemorySegmentId = "ambient-saved-memory";
inline constexpr std::size_t kAmbientMemoryReadLimit = 10;
inline constexpr std::size_t kAmbientMemoryDocumentBytes = 4000;

// Nothing for no records; otherwise the segment, even when no record fits. A record whose
// content does not match its stored digest fails the whole call with
// "memory_context_digest_invalid", whether or not it would have fitted.
std::expected<std::optional<routing::ContextSegment>, data::NativeDataError>
ambient_memory_context(std::span<const data::InternalMemoryRecord> records);

}  // namespace vask::turns::selection
