// How text reaches the page. Model, document and web text is set as text nodes only; answers are
// rendered from Markdown with raw HTML off and the result sanitised before it becomes elements.

const markdown = window.markdownit({ html: false, linkify: false, typographer: false });

// Sets `element`'s content to `text` as one text node.
export function showText(element, text) {
  element.replaceChildren(document.createTextNode(String(text ?? "")));
}

// Renders `text` as Markdown (paragraphs, emphasis, lists, code blocks, tables, links) into
// `element`. Links keep only http, https and mailto targets; the window opens them through the
// desktop, never in itself.
export function showMarkdown(element, text) {
  const html = markdown.render(String(text ?? ""));
  const fragment = window.DOMPurify.sanitize(html, {
    RETURN_DOM_FRAGMENT: true,
    ALLOWED_URI_REGEXP: /^(?:https?:|mailto:)/i,
    FORBID_TAGS: ["style", "img", "form", "input", "iframe"],
  });
  for (const link of fragment.querySelectorAll("a")) {
    if (!/^(?:https?:|mailto:)/i.test(link.getAttribute("href") ?? "")) {
      link.removeAttribute("href");
    }
    link.removeAttribute("target");
    link.setAttribute("rel", "noopener noreferrer");
  }
  element.replaceChildren(fragment);
}
