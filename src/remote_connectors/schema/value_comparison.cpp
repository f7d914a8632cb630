#include "remote_connectors/schema/value_comparison.hpp"

#include <utility>

namespace vask::remote_connectors::schema {
namespace {

using foundation::Json;

template <class F>
auto with_integer(const Json& number, F&& use) {
  return number.is_number_unsigned() ? use(number.get<std::uint64_t>())
                                     : use(number.get<std::int64_t>());
}

}  // namespace

std::partial_ordering compare_json_numbers(const Json& a, const Json& b) {
  if (a.is_number_integer() && b.is_number_integer()) {
    return with_integer(a, [&](auto x) {
      return with_integer(b, [&](auto y) {
        if (std::cmp_less(x, y)) return std::partial_ordering::less;
        return std::cmp_equal(x, y) ? std::partial_ordering::equivalent
                                    : std::partial_ordering::greater;
      });
    });
  }
  return a.get<double>() <=> b.get<double>();
}

std::optional<std::uint64_t> count_bound(const Json* bound) {
  if (bound == nullptr || !bound->is_number_integer()) return std::nullopt;
  if (bound->is_number_unsigned()) return bound->get<std::uint64_t>();
  const std::int64_t signed_bound = bound->get<std::int64_t>();
  if (signed_bound < 0) return std::nullopt;
  return static_cast<std::uint64_t>(signed_bound);
}

}  // namespace vask::remote_connectors::schema
