// The indented writer: containers laid out one item per line, scalars by the compact writer.
#include "foundation/json_writer.hpp"

namespace vask::foundation {

namespace {

void append_indent(std::string& out, std::size_t indent_step, std::size_t level) {
  out.append(indent_step * level, ' ');
}

void append_pretty(std::string& out, const Json& value, std::size_t indent_step,
                   std::size_t level) {
  const bool is_object = value.is_object();
  if ((!is_object && !value.is_array()) || value.empty()) {
    out += write_compact_json(value);
    return;
  }
  out += is_object ? "{\n" : "[\n";
  bool first = true;
  for (auto item = value.begin(); item != value.end(); ++item) {
    if (!first) out += ",\n";
    first = false;
    append_indent(out, indent_step, level + 1);
    if (is_object) {
      out += write_compact_json(Json(item.key()));
      out += ": ";
    }
    append_pretty(out, item.value(), indent_step, level + 1);
  }
  out += '\n';
  append_indent(out, indent_step, level);
  out += is_object ? '}' : ']';
}

}  // namespace

std::string write_pretty_json(const Json& value, std::size_t indent_step,
                              std::size_t depth) {
  std::string out;
  append_pretty(out, value, indent_step, depth);
  return out;
}

}  // namespace vask::foundation
