#include "execution/apple_apps/standin/html_text.hpp"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <array>
#include <climits>
#include <memory>

namespace vask::execution::apple_apps::standin {
namespace {

struct DocumentDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

bool named(const xmlNode* node, std::string_view name) {
  return node->name != nullptr && std::string_view(reinterpret_cast<const char*>(node->name)) == name;
}

bool is_block(const xmlNode* node) {
  static constexpr std::array<std::string_view, 14> kBlocks = {
      "p", "div", "br", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "pre",
      "table"};
  for (const std::string_view block : kBlocks) {
    if (named(node, block)) return true;
  }
  return false;
}

void append_line_break(std::string& text) {
  if (!text.empty() && text.back() != '\n') text += '\n';
}

// Depth-first over the tree; libxml2's HTML parser bounds the depth it builds.
void collect_text(const xmlNode* node, std::string& text) {
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      if (node->content != nullptr) text += reinterpret_cast<const char*>(node->content);
      continue;
    }
    if (node->type != XML_ELEMENT_NODE || named(node, "script") || named(node, "style") ||
        named(node, "head")) {
      continue;
    }
    const bool block = is_block(node);
    if (block) append_line_break(text);
    collect_text(node->children, text);
    if (block) append_line_break(text);
  }
}

}  // namespace

std::string html_to_text(std::string_view html) {
  if (html.size() > INT_MAX) html = html.substr(0, INT_MAX);
  const std::unique_ptr<xmlDoc, DocumentDeleter> document(htmlReadMemory(
      html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
      HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER |
          HTML_PARSE_NOBLANKS));
  if (document == nullptr) return {};
  std::string text;
  collect_text(xmlDocGetRootElement(document.get()), text);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace vask::execution::apple_apps::standin
