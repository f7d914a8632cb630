#include "foundation/json_reader.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vask::foundation {
namespace {

// The bound on values read: one per kBytesPerValue bytes of the byte limit, never below
// kMinValueBound. The costliest values (empty strings, objects or arrays, and members) take
// about 64 bytes each once read, so a text within the limits costs a few times max_bytes.
constexpr std::size_t kBytesPerValue = 16;
constexpr std::size_t kMinValueBound = 65536;

using ObjectMembers = Json::object_t::Container;  // the vector under ordered_json's object

// An iterator over the input bytes that remembers the last byte the parser dereferenced. The
// library's SAX events carry no position, so the handler reads it from here: when start_array,
// start_object or key is reported, the last byte read is the bracket, brace or closing quote.
class TrackingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator() = default;
  TrackingIterator(const char* at, const char** last_read) : at_(at), last_read_(last_read) {}

  reference operator*() const {
    *last_read_ = at_;
    return *at_;
  }
  TrackingIterator& operator++() {
    ++at_;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator before = *this;
    ++at_;
    return before;
  }
  friend bool operator==(const TrackingIterator& a, const TrackingIterator& b) { return a.at_ == b.at_; }

 private:
  const char* at_ = nullptr;
  const char** last_read_ = nullptr;
};

// Offset of the first byte that does not begin a well-formed UTF-8 sequence (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF), or nullopt when all of `text` is valid.
std::optional<std::size_t> first_invalid_utf8(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return i;
    }
    if (i + length > text.size()) return i;
    if (byte(i + 1) < low || byte(i + 1) > high) return i;
    for (std::size_t k = 2; k < length; ++k) {
      if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return i;
    }
    i += length;
  }
  return std::nullopt;
}

// Offset of the opening quote of the string whose closing quote is at `closing`. A quote inside
// a JSON string is always preceded by an odd run of backslashes, so the first quote before
// `closing` with an even run (possibly empty) opens the string.
std::size_t string_start(std::string_view text, std::size_t closing) {
  std::size_t i = closing;
  while (i > 0) {
    --i;
    if (text[i] != '"') continue;
    std::size_t backslashes = 0;
    while (backslashes < i && text[i - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return i;
  }
  return 0;
}

// Offset of the nearest "\uXXXX" escape naming a UTF-16 surrogate that starts at or before
// `offset` within the same string, or `offset` itself when there is none.
std::size_t surrogate_escape_start(std::string_view text, std::size_t offset) {
  const auto backslashes_before = [&](std::size_t i) {
    std::size_t run = 0;
    while (run < i && text[i - 1 - run] == '\\') ++run;
    return run;
  };
  for (std::size_t p = std::min(offset, text.size()); p-- > 0;) {
    if (text[p] == '"' && backslashes_before(p) % 2 == 0) break;  // the string's opening quote
    if (text[p] != '\\' || p + 5 >= text.size() || text[p + 1] != 'u') continue;
    if (backslashes_before(p) % 2 != 0) continue;
    const char a = text[p + 2];
    const char b = text[p + 3];
    const bool d800_to_dfff = (a == 'd' || a == 'D') && ((b >= '8' && b <= '9') || (b >= 'a' && b <= 'f') ||
                                                         (b >= 'A' && b <= 'F'));
    if (d800_to_dfff) return p;
  }
  return offset;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_number_byte(char c) {
  return is_digit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// Offset of the first byte of the complete token whose last byte is at `last`: a string, a
// number, a literal or a one-byte token.
std::size_t token_start(std::string_view text, std::size_t last) {
  if (last >= text.size()) return text.size();
  const char c = text[last];
  std::size_t i = last;
  if (c == '"') return string_start(text, last);
  if (is_lower(c)) {
    while (i > 0 && is_lower(text[i - 1])) --i;
    return i;
  }
  if (is_digit(c)) {
    while (i > 0) {
      const char p = text[i - 1];
      if (is_digit(p) || p == '.' || p == 'e' || p == 'E') {
        --i;
      } else if ((p == '+' || p == '-') && i >= 2 && (text[i - 2] == 'e' || text[i - 2] == 'E')) {
        --i;
      } else {
        if (p == '-') --i;  // the number's own sign
        break;
      }
    }
  }
  return i;
}

std::string at_position(std::string_view what, std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return std::string(what) + " at line " + std::to_string(line) + " column " +
         std::to_string(offset - line_start + 1);
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// What a parse error of the library means, in our words, and the offset it points at. Only the
// library's own fixed phrases are inspected: everything from "; last read:" on quotes the input
// and is cut off before looking, and the number-overflow error (406) quotes the whole token.
// `value_end` is where the top-level value ended, once it has.
std::pair<std::string, std::size_t> describe_library_error(std::string_view text, std::size_t position,
                                                           const nlohmann::detail::exception& error,
                                                           std::optional<std::size_t> value_end) {
  // `position` counts the bytes read, the failing one included (end of input counts as one).
  std::size_t offset = position == 0 ? 0 : position - 1;
  if (offset > text.size()) offset = text.size();
  const auto trailing_start = [&](std::size_t fallback) {
    if (!value_end) return fallback;
    std::size_t i = *value_end;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
      ++i;
    }
    return i;
  };

  if (const auto invalid = first_invalid_utf8(text); invalid && *invalid <= offset) {
    return {"invalid UTF-8", *invalid};
  }
  if (error.id == 406) return {"number out of range", token_start(text, offset)};

  const std::string_view what = error.what();
  if (const std::size_t cut = what.find("; last read: '"); cut != std::string_view::npos) {
    const std::string_view lexer = what.substr(0, cut);
    if (offset >= text.size()) return {"unexpected end of input", text.size()};
    // The suffix after the quoted token is the library's own, and only it can end this way.
    if (what.ends_with("; expected end of input")) {
      return {"unexpected text after the value", trailing_start(offset)};
    }
    if (contains(lexer, "invalid BOM")) return {"unexpected character", 0};
    if (contains(lexer, "ill-formed UTF-8")) return {"invalid UTF-8", offset};
    if (contains(lexer, "surrogate")) {
      return {"unpaired UTF-16 surrogate escape", surrogate_escape_start(text, offset)};
    }
    if (contains(lexer, "control character")) return {"unescaped control character in a string", offset};
    if (contains(lexer, "must be followed by 4 hex digits")) return {"invalid \\u escape", offset};
    if (contains(lexer, "forbidden character after backslash")) {
      return {"invalid escape sequence", offset};
    }
    if (contains(lexer, "invalid number")) return {"invalid number", offset};
    return {"unexpected character", offset};
  }

  // The library's lexer also takes a NUL byte for the end of the input.
  if (offset < text.size() && text[offset] == '\0') return {"unexpected character", offset};
  if (contains(what, "unexpected end of input")) return {"unexpected end of input", text.size()};
  const std::size_t start = token_start(text, offset);
  const std::size_t expected_at = what.rfind("; expected ");
  const std::string_view expected =
      expected_at == std::string_view::npos ? std::string_view{} : what.substr(expected_at + 11);
  if (expected == "end of input") return {"unexpected text after the value", trailing_start(start)};
  if (expected == "string literal") return {"expected a member name", start};
  if (expected == "':'") return {"expected ':'", start};
  if (expected == "']'") return {"expected ',' or ']'", start};
  if (expected == "'}'") return {"expected ',' or '}'", start};
  if (expected == "'[', '{', or a literal") return {"expected a value", start};
  return {"unexpected token", start};
}

// The SAX handler: builds the ordered tree itself, so it can bound the depth before the library
// goes deeper and see every key of an object as it arrives.
class TreeBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  TreeBuilder(std::string_view text, const JsonReadLimits& limits, const char* const* last_read)
      : text_(text),
        limits_(limits),
        max_values_(std::max(limits.max_bytes / kBytesPerValue, kMinValueBound)),
        last_read_(last_read) {}

  bool null() { return scalar(Json(nullptr)); }
  bool boolean(bool value) { return scalar(Json(value)); }
  bool number_integer(number_integer_t value) { return number(Json(value)); }
  bool number_unsigned(number_unsigned_t value) { return number(Json(value)); }
  bool number_float(number_float_t value, const string_t& /*text*/) { return number(Json(value)); }
  bool string(string_t& value) { return scalar(Json(std::move(value))); }
  bool binary(binary_t& /*value*/) { return refuse("unexpected binary value", last_read_offset()); }

  bool start_object(std::size_t /*elements*/) { return open(Json::object()); }
  bool start_array(std::size_t /*elements*/) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& key) {
    if (!count([&] { return string_start(text_, last_read_offset()); })) return false;
    Frame& frame = frames_.back();
    ObjectMembers& members = members_of(frame);
    if (const auto existing = find_member(frame, key)) {
      if (limits_.duplicate_keys == DuplicateKeys::refuse) {
        return refuse("duplicate key", string_start(text_, last_read_offset()));
      }
      frame.slot = *existing;
      members[frame.slot].second = nullptr;
      return true;
    }
    members.emplace_back(std::move(key), nullptr);
    frame.slot = members.size() - 1;
    if (frame.indexed) frame.index.emplace(members.back().first, frame.slot);
    return true;
  }

  bool parse_error(std::size_t position, const std::string& /*last_token: quotes the input*/,
                   const nlohmann::detail::exception& error) {
    auto [what, offset] = describe_library_error(text_, position, error, value_end_);
    return refuse(what, offset);
  }

  Json& root() { return root_; }
  const std::optional<Error>& failure() const { return failure_; }

 private:
  // One array or object being filled. For an object, `slot` is the member that receives the
  // next value. Small objects look keys up by a scan; from kIndexFrom members on, a hash index
  // keeps duplicate detection linear in the size of the input.
  struct Frame {
    Json* container = nullptr;
    std::size_t slot = 0;
    bool indexed = false;
    std::unordered_map<std::string, std::size_t> index;
  };
  static constexpr std::size_t kIndexFrom = 16;

  static ObjectMembers& members_of(const Frame& frame) {
    return *frame.container->get_ptr<Json::object_t*>();
  }

  std::optional<std::size_t> find_member(Frame& frame, const std::string& key) {
    ObjectMembers& members = members_of(frame);
    if (!frame.indexed && members.size() >= kIndexFrom) {
      for (std::size_t i = 0; i < members.size(); ++i) frame.index.emplace(members[i].first, i);
      frame.indexed = true;
    }
    if (frame.indexed) {
      const auto found = frame.index.find(key);
      if (found == frame.index.end()) return std::nullopt;
      return found->second;
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (members[i].first == key) return i;
    }
    return std::nullopt;
  }

  // Stores `value` where the next value goes and returns where it now lives. A container on the
  // frame stack is never moved: only the innermost container grows.
  Json* place(Json value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& frame = frames_.back();
    if (frame.container->is_array()) {
      auto& elements = *frame.container->get_ptr<Json::array_t*>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    Json& member = members_of(frame)[frame.slot].second;
    member = std::move(value);
    return &member;
  }

  bool open(Json empty) {
    if (!count([&] { return last_read_offset(); })) return false;
    if (frames_.size() >= limits_.max_depth) {
      return refuse("nesting deeper than " + std::to_string(limits_.max_depth), last_read_offset());
    }
    Json* container = place(std::move(empty));
    frames_.push_back(Frame{container, 0, false, {}});
    return true;
  }

  bool close() {
    frames_.pop_back();
    if (frames_.empty()) value_end_ = last_read_offset() + 1;
    return true;
  }

  // A literal or string ends with the last byte read.
  bool scalar(Json value) {
    if (!count([&] { return token_start(text_, last_read_offset()); })) return false;
    place(std::move(value));
    if (frames_.empty()) value_end_ = last_read_offset() + 1;
    return true;
  }

  // The library reads one byte past a number before reporting it (none at the end of the text).
  bool number(Json value) {
    const auto start = [&] {
      const std::size_t last = last_read_offset();
      const bool past = last < text_.size() && !is_number_byte(text_[last]);
      return token_start(text_, past && last > 0 ? last - 1 : last);
    };
    if (!count(start)) return false;
    place(std::move(value));
    if (frames_.empty()) value_end_ = last_read_offset();
    return true;
  }

  std::size_t last_read_offset() const {
    return *last_read_ == nullptr ? 0 : static_cast<std::size_t>(*last_read_ - text_.data());
  }

  bool refuse(std::string_view what, std::size_t offset) {
    failure_ = Error{std::string(kJsonInvalid), at_position(what, text_, offset)};
    return false;
  }

  // Counts one more value or member name; past the bound, refuses it at `start()`, its offset.
  template <class Start>
  bool count(Start start) {
    if (++values_ <= max_values_) return true;
    failure_ = Error{std::string(kJsonTooManyValues),
                     at_position("more than " + std::to_string(max_values_) + " values", text_,
                                 start())};
    return false;
  }

  std::string_view text_;
  const JsonReadLimits& limits_;
  const std::size_t max_values_;
  std::size_t values_ = 0;
  const char* const* last_read_;
  Json root_;
  std::vector<Frame> frames_;
  std::optional<std::size_t> value_end_;
  std::optional<Error> failure_;
};

}  // namespace

Result<Json> read_json(std::string_view text, const JsonReadLimits& limits) {
  if (text.size() > limits.max_bytes) {
    return fail(std::string(kJsonTooLarge),
                "JSON text of " + std::to_string(text.size()) +
                    " bytes is larger than the limit of " + std::to_string(limits.max_bytes) +
                    " bytes");
  }
  if (text.starts_with("\xEF\xBB\xBF")) {
    return fail(std::string(kJsonInvalid),
                at_position("byte order mark before the value", text, 0));
  }
  try {
    const char* last_read = nullptr;
    TreeBuilder builder(text, limits, &last_read);
    const bool complete = Json::sax_parse(TrackingIterator(text.data(), &last_read),
                                          TrackingIterator(text.data() + text.size(), &last_read),
                                          &builder, nlohmann::detail::input_format_t::json,
                                          /*strict=*/true, /*ignore_comments=*/false);
    if (complete) {
      // The library stops at a NUL byte as if the input ended there; a NUL cannot occur inside
      // a value that was read, so one anywhere in the text is trailing text.
      if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        return fail(std::string(kJsonInvalid),
                    at_position("unexpected text after the value", text, nul));
      }
      return std::move(builder.root());
    }
    if (builder.failure()) return std::unexpected(*builder.failure());
    return fail(std::string(kJsonInvalid), "JSON text could not be read");
  } catch (...) {
    // Only allocation failures can escape the parser; its exception texts may quote the input.
    return fail(std::string(kJsonInvalid), "JSON text could not be read");
  }
}

}  // namespace vask::foundation
