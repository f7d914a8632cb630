// The one place that reaches llama.cpp's JSON-Schema-to-GBNF converter, so that its JSON library
// stays out of every other file: schema text in, grammar text (or nothing) out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vask::inference::worker {

// Identifies the converter in diagnostics.
std::string_view gbnf_converter_identity();

// The GBNF grammar (root rule "root") for the JSON Schema `schema_text`, with every run of JSON
// white space limited to `max_white_space` characters. Nothing when the converter refuses the
// schema; its message, which may quote the schema, is dropped.
std::optional<std::string> convert_json_schema_to_gbnf(std::string_view schema_text,
                                                       unsigned max_white_space);

}  // namespace vask::inference::worker
