#include "execution/web/observations/scalar_atom_shapes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/digest.hpp"

namespace vask::execution::web::observations {
namespace {

TEST(ValidCanonicalJsonPointer, Cases) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"/a~1b", true},  {"/a~0", true},   {"/", true},         {"/a~2", false},
      {"/a~", false},   {"a/b", false},   {"", false},         {"/a\x7f", false},
      {"/" + std::string(511, 'a'), true}, {"/" + std::string(512, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_canonical_json_pointer(c.text), c.valid) << c.text;
}

ResearchCanonicalSourceIdentity identity(std::string url, std::string origin) {
  std::string binding = foundation::sha256_hex(url);
  return {std::move(url), std::move(origin), std::move(binding)};
}

TEST(ValidCanonicalSourceIdentity, Cases) {
  const struct {
    const char* name;
    ResearchCanonicalSourceIdentity identity;
    bool valid;
  } cases[] = {
      {"canonical", identity("https://example.com/a?b=1", "https://example.com"), true},
      {"with a port", identity("https://example.com:8443/", "https://example.com:8443"), true},
      {"no path slash", identity("https://example.com", "https://example.com"), false},
      {"plain http", identity("http://example.com/", "http://example.com"), false},
      {"fragment", identity("https://example.com/#top", "https://example.com"), false},
      {"user name", identity("https://me@example.com/", "https://example.com"), false},
      {"other origin", identity("https://example.com/", "https://www.example.com"), false},
      {"upper-case host", identity("https://EXAMPLE.com/", "https://example.com"), false},
      {"upper-case binding",
       {"https://example.com/", "https://example.com",
        [] {
          std::string hex = foundation::sha256_hex("https://example.com/");
          for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          return hex;
        }()},
       false},
      {"binding of another spelling",
       {"https://example.com/", "https://example.com", foundation::sha256_hex("https://example.com")},
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valid_canonical_source_identity(c.identity), c.valid) << c.name;
  }
}

}  // namespace
}  // namespace vask::execution::web::observations
