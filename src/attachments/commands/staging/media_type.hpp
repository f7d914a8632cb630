// The media type of a chosen file: its leading bytes name the common image formats and PDF; then
// its extension decides (a binary file named .log is still "text/plain"); then its content, as
// text or as "application/octet-stream".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vask::attachments::staging {

// Whether `extension` (lower case, without the dot) names a plain-text source, log or setting
// file: c, h, r, js, ts, rs, py, sh, cc, go, kt, rb, txt, log, ini, css, jsx, tsx, zsh, cpp, hpp,
// sql, php, toml, conf, java, swift.
bool is_plain_text_extension(std::string_view extension);

// The media type of `bytes`, the content of the file at `canonical_path`. A name that only starts
// with a dot has no extension.
std::string detect_media_type(const std::filesystem::path& canonical_path, std::string_view bytes);

}  // namespace vask::attachments::staging
