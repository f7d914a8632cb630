// The bounds of the connector schema subset: how large and deep a schema may be, and how deep a
// value is followed while it is checked. They keep both checks cheap and their recursion shallow.
#pragma once

#include <cstddef>

namespace vask::remote_connectors::schema {

inline constexpr std::size_t kMaxSchemaBytes = 131'072;  // compact JSON of the whole schema
inline constexpr std::size_t kMaxSchemaDepth = 32;       // schema objects below the root
inline constexpr std::size_t kMaxValueDepth = 64;        // steps into elements, members, branches
inline constexpr std::size_t kMaxPropertyNameBytes = 160;
inline constexpr std::size_t kMaxBranches = 16;  // of oneOf, anyOf and allOf

}  // namespace vask::remote_connectors::schema
