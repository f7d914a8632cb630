// Classifying a lite result page of 2,000,000 bytes against libxml2's parse of the same bytes:
// a page in the provider's recorded shape, and hostile ones (10,000 rejected links in one deep
// table; rejected links at the bottom of subtrees as deep as the parser goes). Classify reports
// cost_vs_parse: its time per page divided by Parse's time on that page, which runs first in the
// same process. The goal is at most 3: the snippet search must not rescan subtrees per link.
#include <benchmark/benchmark.h>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <chrono>
#include <map>
#include <string>

#include "execution/web/duckduckgo/duckduckgo_attempt.hpp"

namespace vask::execution::web::duckduckgo {
namespace {

constexpr std::size_t kPageBytes = 2'000'000;

// `page` padded with a comment up to kPageBytes, before `tail`.
std::string padded(std::string page, const std::string& tail) {
  const std::size_t used = page.size() + tail.size() + 7;
  if (used < kPageBytes) page += "<!--" + std::string(kPageBytes - used, 'x') + "-->";
  return page + tail;
}

std::string recorded_shape() {
  std::string page =
      "<!DOCTYPE html><html><head><title>rust async at DuckDuckGo</title></head><body>"
      "<form action=\"/lite/\" method=\"post\"><input name=\"q\" value=\"rust async\"></form><table>";
  for (int n = 1; page.size() < kPageBytes - 1000; ++n) {
    const std::string i = std::to_string(n);
    page += "<tr><td valign=\"top\">" + i + ".&nbsp;</td><td><a rel=\"nofollow\" href=\"//duck"
            "duckgo.com/l/?uddg=https%3A%2F%2Fsite" + i + ".example%2Fpage&amp;rut=abc\" class="
            "'result-link'>Result " + i + " about <b>rust</b> async</a></td></tr><tr><td>&nbsp;"
            "</td><td class='result-snippet'>A snippet of result " + i + " with <b>async</b> "
            "words in it.</td></tr><tr><td>&nbsp;</td><td><span class='link-text'>site" + i +
            ".example</span></td></tr>";
  }
  return padded(std::move(page), "</table></body></html>");
}

std::string rejected_links_in_deep_table() {
  std::string page = "<html><body><form action=\"/lite/\"></form>";
  for (int i = 0; i < 200; ++i) page += "<div>";
  page += "<table>";
  for (int n = 0; n < 10'000; ++n) {
    page += "<tr><td><a class='result-link' href='http://plain.example/" + std::to_string(n) +
            "'>link</a></td></tr><tr><td><span>no snippet here</span></td></tr>";
  }
  return padded(std::move(page), "</table></body></html>");
}

// Subtrees 250 elements deep, one after another: as deep as libxml2 parses (it stops reading a
// page at 256 levels), each with a rejected link at the bottom and its snippet at the top.
std::string deep_nesting() {
  std::string subtree = "<div class='result'><span class='result__snippet'>top</span>";
  for (int i = 0; i < 248; ++i) subtree += "<div>";
  subtree += "<a class='result__a' href='http://deep.example/'>t</a>";
  for (int i = 0; i < 249; ++i) subtree += "</div>";
  std::string page = "<html><body><form action=\"/lite/\"></form>";
  while (page.size() + subtree.size() < kPageBytes - 200) page += subtree;
  return padded(std::move(page), "</body></html>");
}

const std::map<int, std::pair<std::string, std::string>>& pages() {
  static const std::map<int, std::pair<std::string, std::string>> all = {
      {0, {"recorded_shape", recorded_shape()}},
      {1, {"rejected_links_in_deep_table", rejected_links_in_deep_table()}},
      {2, {"deep_nesting", deep_nesting()}},
  };
  return all;
}

std::map<int, double> seconds_per_parse;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Parse(benchmark::State& state) {
  const auto& [name, page] = pages().at(static_cast<int>(state.range(0)));
  state.SetLabel(name);
  xmlInitParser();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    xmlDoc* document =
        htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8",
                       HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    benchmark::DoNotOptimize(document);
    xmlFreeDoc(document);
  }
  seconds_per_parse[static_cast<int>(state.range(0))] =
      seconds_since(start) / static_cast<double>(state.iterations());
}
BENCHMARK(Parse)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void Classify(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  const auto& [name, page] = pages().at(index);
  state.SetLabel(name);
  const auto plan = *provider::ProviderSingleQueryPlan::create("query_1", "rust async", "und", 10,
                                                               1, 0, 20000, 8000, 12000);
  const DuckDuckGoSettings settings;
  const DuckDuckGoAttemptInputs inputs{plan, 1, std::chrono::seconds(8), "deadline", nullptr,
                                       settings};
  const RecordedDuckDuckGoResponse response{std::nullopt, "text/html; charset=utf-8", page};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto execution = classify_duckduckgo_response(inputs, std::chrono::steady_clock::now(),
                                                  response);
    benchmark::DoNotOptimize(execution);
  }
  const double seconds = seconds_since(start) / static_cast<double>(state.iterations());
  if (seconds_per_parse.contains(index)) {
    state.counters["cost_vs_parse"] = seconds / seconds_per_parse[index];
  }
}
BENCHMARK(Classify)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vask::execution::web::duckduckgo
