#include "foundation/json_writer.hpp"
#include "foundation/json_scalar_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vask::foundation {
namespace {

enum class MemberOrder { inserted, sorted };

void write_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0x0F]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

template <class Integer>
void write_integer(std::string& out, Integer value) {
  std::array<char, 24> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), end);
}

void write_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (std::signbit(value)) {
    out.push_back('-');
    value = -value;
  }
  if (value == 0.0) {
    out += "0.0";
    return;
  }

  // Scientific shortest round-trip form "d[.ddd]e±XX" gives the digits and the exponent.
  std::array<char, 40> buffer{};
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  const std::string_view scientific(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  const std::size_t e = scientific.find('e');
  std::string digits(1, scientific[0]);
  if (e > 1) digits.append(scientific.substr(2, e - 2));  // skip the point
  int exponent = 0;
  std::string_view exponent_text = scientific.substr(e + 1);
  const bool negative_exponent = exponent_text.front() == '-';
  if (exponent_text.front() == '+' || exponent_text.front() == '-') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  if (negative_exponent) exponent = -exponent;

  const int n = static_cast<int>(digits.size());
  const int k = exponent + 1;  // value = 0.d1..dn × 10^k
  if (k > 0 && k <= 16) {
    if (n <= k) {
      out += digits;
      out.append(static_cast<std::size_t>(k - n), '0');
      out += ".0";
    } else {
      out.append(digits, 0, static_cast<std::size_t>(k));
      out.push_back('.');
      out.append(digits, static_cast<std::size_t>(k));
    }
  } else if (k > -5 && k <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-k), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(k - 1 < 0 ? '-' : '+');
    write_integer(out, k - 1 < 0 ? 1 - k : k - 1);
  }
}

void write_value(std::string& out, const Json& value, MemberOrder order) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::binary:
    case Json::value_t::discarded:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      write_integer(out, value.get<Json::number_integer_t>());
      return;
    case Json::value_t::number_unsigned:
      write_integer(out, value.get<Json::number_unsigned_t>());
      return;
    case Json::value_t::number_float:
      write_double(out, value.get<Json::number_float_t>());
      return;
    case Json::value_t::string:
      write_string(out, value.get_ref<const Json::string_t&>());
      return;
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const Json& element : value) {
        if (!first) out.push_back(',');
        first = false;
        write_value(out, element, order);
      }
      out.push_back(']');
      return;
    }
    case Json::value_t::object: {
      const auto& object = value.get_ref<const Json::object_t&>();
      bool first = true;
      const auto write_member = [&](const Json::object_t::value_type& member) {
        if (!first) out.push_back(',');
        first = false;
        write_string(out, member.first);
        out.push_back(':');
        write_value(out, member.second, order);
      };
      out.push_back('{');
      if (order == MemberOrder::inserted) {
        for (const auto& member : object) write_member(member);
      } else {
        std::vector<const Json::object_t::value_type*> members;
        members.reserve(object.size());
        for (const auto& member : object) members.push_back(&member);
        // std::string_view compares through char_traits<char>, which orders bytes as unsigned.
        std::stable_sort(members.begin(), members.end(), [](const auto* a, const auto* b) {
          return std::string_view(a->first) < std::string_view(b->first);
        });
        for (const auto* member : members) write_member(*member);
      }
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) { write_string(out, text); }

void append_json_double(std::string& out, double value) { write_double(out, value); }

std::string write_compact_json(const Json& value) {
  std::string out;
  write_value(out, value, MemberOrder::inserted);
  return out;
}

std::string canonical_json_string(const Json& value) {
  std::string out;
  write_value(out, value, MemberOrder::sorted);
  return out;
}

}  // namespace vask::foundation
