#define PCRE2_CODE_UNIT_WIDTH 8
#include "remote_connectors/schema/pattern_matcher.hpp"

#include <pcre2.h>

#include <algorithm>
#include <utility>

namespace vask::remote_connectors::schema {
namespace {

constexpr std::uint32_t kCompileOptions = PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX |
                                          PCRE2_ALLOW_EMPTY_CLASS | PCRE2_NEVER_BACKSLASH_C;

struct MatchContextDeleter {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// The text's code units; never null, which PCRE2 refuses even for an empty text.
PCRE2_SPTR units_of(std::string_view text) {
  return reinterpret_cast<PCRE2_SPTR>(text.data() != nullptr ? text.data() : "");
}

bool is_utf_error(int rc) { return rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21; }

}  // namespace

// pcre2_code is a typedef of the library, so the class holds it behind a type of its own.
struct CompiledPattern::Code {
  pcre2_code* compiled;
};

void CompiledPattern::CodeDeleter::operator()(Code* code) const {
  pcre2_code_free(code->compiled);
  delete code;
}

std::optional<CompiledPattern> CompiledPattern::compile(std::string_view pattern) {
  std::unique_ptr<Code, CodeDeleter> code(new Code{nullptr});
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  code->compiled = pcre2_compile(units_of(pattern), pattern.size(), kCompileOptions, &error,
                                 &error_offset, nullptr);
  if (code->compiled == nullptr) return std::nullopt;
  return CompiledPattern(std::move(code));
}

PatternMatch CompiledPattern::match(std::string_view subject, const PatternLimits& limits) const {
  const std::unique_ptr<pcre2_match_context, MatchContextDeleter> context(
      pcre2_match_context_create(nullptr));
  const std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(code_->compiled, nullptr));
  if (!context || !data) return PatternMatch::limit_exceeded;
  pcre2_set_match_limit(context.get(), limits.match_limit);
  pcre2_set_depth_limit(context.get(), limits.depth_limit);
  pcre2_set_heap_limit(context.get(), limits.heap_limit_kib);
  const int rc = pcre2_match(code_->compiled, units_of(subject), subject.size(), 0, 0, data.get(),
                             context.get());
  if (rc >= 0) return PatternMatch::matched;
  if (rc == PCRE2_ERROR_NOMATCH || is_utf_error(rc)) return PatternMatch::not_matched;
  // The match, depth and heap limits, and running out of memory; nothing else can fail here.
  return PatternMatch::limit_exceeded;
}

PatternMatch CompiledPattern::match(std::string_view subject, PatternBudget& budget,
                                    const PatternLimits& limits) const {
  // PCRE2 does not report the steps a match took, only whether it ran out of them.
  std::uint64_t spent_before = 0;  // by the last run that ran out, which the next one repeats
  for (std::uint64_t limit = PatternBudget::kFirstLimit;; limit *= 4) {
    const std::uint64_t cap = std::min<std::uint64_t>(limits.match_limit, budget.remaining_);
    const bool last = limit >= cap;
    PatternLimits run = limits;
    run.match_limit = static_cast<std::uint32_t>(std::min(limit, cap));
    const PatternMatch result = run.match_limit == 0 ? PatternMatch::limit_exceeded
                                                     : match(subject, run);
    if (result != PatternMatch::limit_exceeded) {
      budget.remaining_ -= std::min(budget.remaining_, spent_before);
      return result;
    }
    budget.remaining_ -= std::min<std::uint64_t>(budget.remaining_, run.match_limit);
    if (last) return PatternMatch::limit_exceeded;
    spent_before = run.match_limit;
  }
}

}  // namespace vask::remote_connectors::schema
