#include "remote_connectors/schema/value_comparison.hpp"

#include <cmath>
#include <cstdint>
#include <utility>

namespace vask::remote_connectors::schema {
namespace {

using foundation::Json;

template <class F>
auto with_integer(const Json& number, F&& use) {
  return number.is_number_unsigned() ? use(number.get<std::uint64_t>())
                                     : use(number.get<std::int64_t>());
}

template <class X, class Y>
std::partial_ordering compare_integers(X x, Y y) {
  if (std::cmp_less(x, y)) return std::partial_ordering::less;
  return std::cmp_equal(x, y) ? std::partial_ordering::equivalent
                              : std::partial_ordering::greater;
}

// An integer against a double without rounding the integer to a double first: 2^53 + 1 is above
// 9007199254740992.0, which a conversion would make equal.
template <class Integer>
std::partial_ordering compare_integer_with_double(Integer x, double d) {
  if (std::isnan(d)) return std::partial_ordering::unordered;
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (d >= 2 * kTwoTo63) return std::partial_ordering::less;
  if (d < -kTwoTo63) return std::partial_ordering::greater;
  // Here the whole part of d is exact in a 64-bit integer of its sign.
  const double whole = std::trunc(d);
  const std::partial_ordering by_whole =
      whole < 0 ? compare_integers(x, static_cast<std::int64_t>(whole))
                : compare_integers(x, static_cast<std::uint64_t>(whole));
  if (by_whole != std::partial_ordering::equivalent) return by_whole;
  return 0.0 <=> d - whole;
}

}  // namespace

std::partial_ordering compare_json_numbers(const Json& a, const Json& b) {
  if (a.is_number_integer() && b.is_number_integer()) {
    return with_integer(a, [&](auto x) { return with_integer(b, [&](auto y) {
      return compare_integers(x, y);
    }); });
  }
  if (a.is_number_integer()) {
    return with_integer(a, [&](auto x) { return compare_integer_with_double(x, b.get<double>()); });
  }
  if (b.is_number_integer()) {
    const std::partial_ordering reversed =
        with_integer(b, [&](auto y) { return compare_integer_with_double(y, a.get<double>()); });
    return 0 <=> reversed;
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
