// Regular expressions from JSON Schemas (`pattern`), matched by PCRE2 under limits so that a
// hostile pattern or subject cannot stall or exhaust the process. Patterns use JavaScript's syntax
// as far as PCRE2 takes it: \uXXXX escapes, "[]" matching nothing, "$" only at the very end of the
// subject. Never std::regex: it recurses on long subjects and cannot be bounded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace vask::remote_connectors::schema {

// What one match may spend. Exceeding any of them ends the match with PatternMatch::limit_exceeded.
struct PatternLimits {
  std::uint32_t match_limit = 1'000'000;     // backtracking steps (about 20 ms)
  std::uint32_t depth_limit = 10'000;        // nested backtracking points
  std::uint32_t heap_limit_kib = 16 * 1024;  // heap memory for backtracking
};

enum class PatternMatch { matched, not_matched, limit_exceeded };

// What all the matches of one check may spend together, in the steps of
// PatternLimits::match_limit, so that many subjects that each stay under their own limit cannot
// add up to minutes. A match first runs under a small limit, raised fourfold each time it runs out
// up to its own limit; it is charged the steps it is known to have spent: every limit that ran out,
// and for its last run the limit before. A match that stays under the first limit is free: its cost
// is bounded by the size of its subject. Not thread-safe: one budget per check.
class PatternBudget {
 public:
  static constexpr std::uint64_t kDefaultSteps = 10'000'000;  // about 200 ms
  static constexpr std::uint32_t kFirstLimit = 1024;

  explicit PatternBudget(std::uint64_t steps = kDefaultSteps) : remaining_(steps) {}

  std::uint64_t remaining() const { return remaining_; }

 private:
  friend class CompiledPattern;
  std::uint64_t remaining_;
};

// A compiled pattern. Matching does not change it, so one may be shared between threads.
class CompiledPattern {
 public:
  // `pattern` compiled as UTF-8 with PCRE2_DOLLAR_ENDONLY, PCRE2_ALT_BSUX,
  // PCRE2_ALLOW_EMPTY_CLASS and PCRE2_NEVER_BACKSLASH_C; nothing when it does not compile
  // (bad syntax, invalid UTF-8, too large).
  static std::optional<CompiledPattern> compile(std::string_view pattern);

  // Whether the pattern matches anywhere in `subject` (unanchored). A subject that is not valid
  // UTF-8 does not match; a match that runs out of its limits or of memory is limit_exceeded.
  PatternMatch match(std::string_view subject, const PatternLimits& limits = {}) const;

  // The same, charged to `budget`: limit_exceeded also when the budget cannot pay for the match.
  PatternMatch match(std::string_view subject, PatternBudget& budget,
                     const PatternLimits& limits = {}) const;

 private:
  struct Code;
  struct CodeDeleter {
    void operator()(Code* code) const;
  };
  explicit CompiledPattern(std::unique_ptr<Code, CodeDeleter> code) : code_(std::move(code)) {}

  std::unique_ptr<Code, CodeDeleter> code_;
};

}  // namespace vask::remote_connectors::schema
