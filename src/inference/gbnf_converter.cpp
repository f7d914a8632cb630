#include "inference/internal/gbnf_converter.hpp"

#include <common/json-schema-to-grammar.h>

#include <string>

namespace vask::inference::worker {

std::string_view gbnf_converter_identity() {
  return "llama.cpp common json_schema_to_grammar (node-llama-cpp 3.22.3 llama.cpp release)";
}

std::optional<std::string> convert_json_schema_to_gbnf(std::string_view schema_text,
                                                       unsigned max_white_space) {
  std::string grammar;
  try {
    grammar = json_schema_to_grammar(common_json::parse(std::string(schema_text)), true);
  } catch (...) {
    return std::nullopt;
  }
  // The converter's white space rule allows up to 22 characters; replace it with a bounded one.
  const std::string bounded =
      "space ::= | [ \\t\\n\\r]{1," + std::to_string(max_white_space) + "}";
  std::size_t line = grammar.rfind("\nspace ::= ");
  if (grammar.starts_with("space ::= ")) line = 0;
  if (line != std::string::npos) {
    const std::size_t begin = line == 0 ? 0 : line + 1;
    const std::size_t end = grammar.find('\n', begin);
    grammar.replace(begin, end == std::string::npos ? std::string::npos : end - begin, bounded);
  }
  return grammar;
}

}  // namespace vask::inference::worker
