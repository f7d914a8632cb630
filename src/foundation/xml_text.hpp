// Text placed into XML that we write (Office packages): escaped with the five named entities, and
// every character that XML 1.0 cannot hold replaced by U+FFFD, so that no text, however odd, can
// make a written part malformed.
#pragma once

#include <string>
#include <string_view>

namespace vask::foundation {

// Whether XML 1.0 can hold `scalar`: U+0009, U+000A, U+000D, U+0020..U+D7FF, U+E000..U+FFFD and
// U+10000..U+10FFFF.
bool is_xml_char(char32_t scalar);

// Appends `text` to `out` with "&", "<", ">", "'" and "\"" as &amp; &lt; &gt; &apos; &quot;, and
// each character XML cannot hold, and each byte that is not valid UTF-8, as U+FFFD.
void append_xml_escaped(std::string& out, std::string_view text);
std::string xml_escaped(std::string_view text);

}  // namespace vask::foundation
