#include "turns/answers/direct_response_stream.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/json_reader.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::turns::answers {
namespace {

// The reference reading: re-decode the whole value prefix after every chunk, dropping up to
// twelve trailing characters while the value is still open.
class ReferenceStream {
 public:
  std::optional<std::string> push(std::string_view chunk) {
    buffer_ += chunk;
    const auto prefix = DirectResponseJsonStream::value_prefix(buffer_);
    if (!prefix) return std::nullopt;
    std::string raw(*prefix);
    bool complete = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\') {
        ++i;
      } else if (raw[i] == '"') {
        raw.resize(i);
        complete = true;
        break;
      }
    }
    std::optional<std::string> decoded;
    for (int attempt = 0; attempt < 13 && !decoded; ++attempt) {
      auto value = foundation::read_json("\"" + raw + "\"");
      if (value) {
        decoded = value->get<std::string>();
      } else if (complete || raw.empty()) {
        break;
      } else {
        std::size_t cut = raw.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(raw[cut]) & 0xC0) == 0x80) --cut;
        raw.resize(cut);
      }
    }
    if (!decoded || decoded->size() <= emitted_) return std::nullopt;
    std::string delta = decoded->substr(emitted_);
    emitted_ = decoded->size();
    return delta;
  }

 private:
  std::string buffer_;
  std::size_t emitted_ = 0;
};

// "Line one\n \"quoted\" back\\slash 😀 é", the smiley as a surrogate-pair escape.
constexpr std::string_view kEnvelope =
    R"({"followUpSuggestions":["a"],"finalResponse":"Line one\n \"quoted\" back\\slash )"
    R"(\ud83d\ude00 )"
    "\xC3\xA9"
    R"(","other":"x"})";
constexpr std::string_view kDecoded = "Line one\n \"quoted\" back\\slash \xF0\x9F\x98\x80 \xC3\xA9";

TEST(DirectResponseJsonStream, EveryChunkingMatchesTheReferenceReading) {
  for (std::size_t size = 1; size <= 16; ++size) {
    DirectResponseJsonStream stream;
    ReferenceStream reference;
    std::string joined;
    for (std::size_t at = 0; at < kEnvelope.size(); at += size) {
      const std::string_view chunk = kEnvelope.substr(at, size);
      const auto delta = stream.push(chunk);
      EXPECT_EQ(delta, reference.push(chunk)) << "chunk size " << size << " at " << at;
      if (delta) {
        EXPECT_TRUE(foundation::is_valid_utf8(*delta)) << "chunk size " << size;
        joined += *delta;
      }
    }
    EXPECT_EQ(joined, kDecoded) << "chunk size " << size;
  }
}

TEST(DirectResponseJsonStream, HoldsBackCutEscapesAndKeys) {
  DirectResponseJsonStream stream;
  EXPECT_EQ(stream.push(R"({"finalRes)"), std::nullopt);
  EXPECT_EQ(stream.push(R"(ponse" : "ab\)"), "ab");
  EXPECT_EQ(stream.push(R"(nc\u00)"), "\nc");
  EXPECT_EQ(stream.push(R"(e9")"), "\xC3\xA9");
  EXPECT_EQ(stream.push(R"(,"finalResponse":"again"})"), std::nullopt);
}

TEST(DirectResponseJsonStream, OnlyATopLevelStringValueIsTaken) {
  const std::string_view not_answers[] = {
      R"({"meta":{"finalResponse":"nested"}})",
      R"({"finalResponse":42,"x":"y"})",
      R"({"note":"\"finalResponse\":\"inside a string\""})",
      R"(["finalResponse","x"])",
  };
  for (std::string_view text : not_answers) {
    DirectResponseJsonStream stream;
    EXPECT_EQ(stream.push(text), std::nullopt) << text;
    EXPECT_EQ(DirectResponseJsonStream::value_prefix(text), std::nullopt) << text;
  }
  EXPECT_EQ(DirectResponseJsonStream::value_prefix(R"({"a":[1],"finalResponse":  "tail)"),
            "tail");
}

TEST(DirectResponseJsonStream, StopsAtTextThatIsNotAStringBody) {
  DirectResponseJsonStream stream;
  EXPECT_EQ(stream.push("{\"finalResponse\":\"ok\x01 more"), "ok");
  EXPECT_EQ(stream.push(" text\"}"), std::nullopt);
}

}  // namespace
}  // namespace vask::turns::answers
