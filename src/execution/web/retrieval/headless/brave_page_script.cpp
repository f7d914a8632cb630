#include "execution/web/retrieval/headless/brave_page_script.hpp"

#include <string_view>

#include "execution/web/retrieval/source_hosts.hpp"
#include "foundation/json.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::web::retrieval {
namespace {

// Placeholders @NAME@ are replaced by JSON literals.
constexpr std::string_view kTemplate = R"JS((() => {
  const cardSelector = @CARD@;
  const linkSelectors = @LINKS@;
  const titleSelectors = @TITLES@;
  const snippetSelectors = @SNIPPETS@;
  const metadataSelectors = @METADATA@;
  const excludedAncestorSelector = @EXCLUDED@;
  const timestampSelector = @TIMESTAMP@;
  const localBlockSelector = @LOCAL_BLOCK@;
  const localCardSelector = @LOCAL_CARD@;
  const localBlockTitleSelector = @LOCAL_TITLE@;
  const providerHost = @HOST@;
  const textBound = 420, localLines = 3, resultLimit = 10;
  const compact = (t) => (t || "").replace(/\s+/g, " ").trim();
  const bounded = (t) => Array.from(t).slice(0, textBound).join("");
  const textOf = (e) => (e ? (e.innerText || e.textContent || "") : "");
  const owned = (card, node) => node.closest(cardSelector) === card && !node.closest(excludedAncestorSelector);
  const first = (card, selectors) => {
    for (const s of selectors) for (const n of card.querySelectorAll(s)) if (owned(card, n)) return n;
    return null;
  };
  const webCard = (card) => {
    const link = first(card, linkSelectors), titleEl = first(card, titleSelectors), snippetEl = first(card, snippetSelectors);
    if (!link || !titleEl || !snippetEl) return null;
    const url = link.getAttribute("data-url") || link.getAttribute("data-href") || link.href || "";
    if (!url) return null;
    const stampEl = first(card, [timestampSelector]);
    const stamp = stampEl ? (stampEl.getAttribute("datetime") || stampEl.getAttribute("content") || stampEl.getAttribute("data-timestamp") || compact(textOf(stampEl))) : null;
    const pieces = [];
    const own = compact(textOf(snippetEl));
    if (own) pieces.push(own);
    for (const s of metadataSelectors) for (const m of card.querySelectorAll(s)) {
      if (!owned(card, m) || snippetEl.contains(m) || m.contains(snippetEl)) continue;
      if (m.querySelector(cardSelector) || m.querySelector(excludedAncestorSelector)) continue;
      const t = compact(textOf(m));
      if (t && !pieces.some((p) => p.toLowerCase() === t.toLowerCase())) pieces.push(t);
    }
    return { title: compact(textOf(titleEl)), url, snippet: bounded(compact(pieces.join(" "))), sourceTimestamp: stamp };
  };
  const localResult = (block) => {
    let page;
    try { page = new URL(location.href); } catch (e) { return null; }
    const host = page.hostname.toLowerCase();
    if (page.protocol !== "https:" || page.pathname !== "/search" || !(host === providerHost || host.endsWith("." + providerHost))) return null;
    const lines = [];
    for (const item of document.querySelectorAll(localCardSelector)) {
      if (item.closest(localBlockSelector) !== block) continue;
      const titleEl = item.querySelector(".title"), ratingEl = item.querySelector(".rating");
      if (!titleEl || !ratingEl) continue;
      const copy = titleEl.cloneNode(true);
      copy.querySelectorAll(".distance").forEach((d) => d.remove());
      const title = compact(copy.textContent), rating = compact(textOf(ratingEl));
      if (!title || !rating) continue;
      const address = compact(textOf(item.querySelector("address.info-line"))), hours = compact(textOf(item.querySelector(".r-hours")));
      lines.push([title, rating, address, hours].filter((x) => x).join(" | "));
      if (lines.length >= localLines) break;
    }
    if (!lines.length) return null;
    const heading = block.querySelector(localBlockTitleSelector);
    const title = compact(textOf(heading)) || compact(document.title);
    if (!title) return null;
    const now = new Date().toISOString();
    return { title, url: location.href.split("#")[0], snippet: bounded("Observed at " + now + "\n" + lines.join("\n")), sourceTimestamp: now };
  };
  const candidates = [];
  for (const card of document.querySelectorAll(cardSelector)) {
    if (card.parentElement && card.parentElement.closest(cardSelector)) continue;
    if (card.closest(excludedAncestorSelector)) continue;
    candidates.push({ node: card, result: () => webCard(card) });
  }
  const block = document.querySelector(localBlockSelector);
  if (block) { const prepared = localResult(block); candidates.push({ node: block, result: () => prepared }); }
  candidates.sort((a, b) => (a.node === b.node ? 0 : (a.node.compareDocumentPosition(b.node) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1)));
  const results = candidates.map((c) => c.result()).filter((r) => r).slice(0, resultLimit);
  let noResultsMarker = null;
  for (const s of ["[data-type='no-results']", "[data-testid='no-results']", ".no-results"]) {
    const e = document.querySelector(s);
    if (e && compact(textOf(e))) { noResultsMarker = s; break; }
  }
  const body = document.body ? (document.body.innerText || "") : "";
  return JSON.stringify({ readyState: document.readyState, pageUrl: location.href, title: document.title, bodyPreview: body.slice(0, 500), noResultsMarker, results });
})())JS";

std::string literal(const foundation::Json& value) { return foundation::write_compact_json(value); }

std::string build() {
  using foundation::Json;
  const std::pair<std::string_view, std::string> values[] = {
      {"@CARD@", literal(R"(.snippet[data-type="web"],.result[data-type="web"],article[data-type="web"])")},
      {"@LINKS@", literal(Json::array({".result-content a[href]", "a.result-header[href]", "h2 a[href]"}))},
      {"@TITLES@", literal(Json::array({".search-snippet-title", ".snippet-title", "h2", ".title"}))},
      {"@SNIPPETS@",
       literal(Json::array({".generic-snippet .content", ".snippet-description", ".description", "p"}))},
      {"@METADATA@", literal(Json::array({".result-meta", ".snippet-meta", ".metadata",
                                          "[data-type=\"meta\"]", "[data-type=\"metadata\"]"}))},
      {"@EXCLUDED@",
       literal(R"(.sitelinks,.result-sitelinks,[data-type="sitelink"],[data-type="sitelinks"])")},
      {"@TIMESTAMP@",
       literal(R"([itemprop="datePublished"][content],[itemprop="datePublished"][datetime],)"
               R"([itemprop="dateModified"][content],[itemprop="dateModified"][datetime],)"
               R"(.snippet-date,.result-timestamp)")},
      {"@LOCAL_BLOCK@", literal("#locations")},
      {"@LOCAL_CARD@", literal("#locations .locations-wrapper li button.item")},
      {"@LOCAL_TITLE@", literal(":scope > h2,:scope > header h2,:scope > .locations-title")},
      {"@HOST@", literal(std::string(kBraveSearchHost))},
  };
  std::string script(kTemplate);
  for (const auto& [name, value] : values) {
    const std::size_t at = script.find(name);
    script.replace(at, name.size(), value);
  }
  return script;
}

}  // namespace

const std::string& brave_page_script() {
  static const std::string script = build();
  return script;
}

}  // namespace vask::execution::web::retrieval
