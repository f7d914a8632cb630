#include "desktop/gtk/window_page_check.hpp"

#include <gdk/gdk.h>

#include <chrono>
#include <set>
#include <string>
#include <variant>

#include "desktop/gtk/command_error_codes.hpp"
#include "foundation/json.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record_enum.hpp"
#include "lib/application_commands.hpp"
#include "turns/turn_failure.hpp"

namespace vask::window_check {
namespace {

using foundation::Json;

std::string js_text(std::string_view text) {
  return foundation::write_compact_json(Json(std::string(text)));
}

Json value_of(Checker& check, const std::string& body) {
  auto value = check.run(body);
  const Json* json = std::get_if<Json>(&value);
  return json != nullptr ? *json : Json(nullptr);
}

Json answer_of(desktop::Application& application, std::string_view command, Json arguments) {
  desktop::Answer answer =
      application.invoke(lib::kMainWindow, std::string(command), std::move(arguments));
  return answer ? *answer : Json(nullptr);
}

// The visible controls of the shown view, in page order, as "tag#id" or "tag:text" descriptions.
constexpr const char* kVisibleControls = R"(
  const describe = (e) => e.id ? `${e.localName}#${e.id}`
      : `${e.localName}:${(e.getAttribute('aria-label') || e.textContent).trim()}`;
  const visible = (e) => e.getClientRects().length > 0 && !e.closest('[hidden]');
  const controls = [...document.querySelectorAll(
      '#workspace button, #workspace input, #workspace select, #workspace textarea, '
      + '#workspace summary, #workspace a[href], #workspace [tabindex]')]
    .filter((e) => visible(e) && !e.disabled && e.tabIndex >= 0);
)";

// The accessible name of a control as assistive technology computes it, for the forms it takes
// in this page: aria-labelledby, aria-label, a label naming it, a wrapping label, its text.
constexpr const char* kAccessibleName = R"(
  const nameOf = (e) => {
    const by = e.getAttribute('aria-labelledby');
    if (by) return by.split(' ').map((id) => document.getElementById(id)?.textContent ?? '').join(' ').trim();
    if (e.getAttribute('aria-label')) return e.getAttribute('aria-label').trim();
    const labels = [...(e.labels ?? [])].map((l) => l.textContent.trim()).join(' ').trim();
    if (labels) return labels;
    if (['button', 'summary', 'a'].includes(e.localName)) return e.textContent.trim();
    return '';
  };
)";

// Presses Tab from the start of the page until focus has passed every control of the shown view
// (or twice their number); the descriptions of the focused controls, in order.
Json tab_through(Checker& check) {
  check.run("document.activeElement?.blur(); window.getSelection()?.removeAllRanges();"
            "document.body.tabIndex = -1; document.body.focus();");
  const Json controls = value_of(check, std::string(kVisibleControls) +
                                            "return controls.map(describe);");
  Json reached = Json::array();
  const std::size_t presses = controls.is_array() ? controls.size() * 2 + 2 : 0;
  check.run("window.__checkFocus = document.activeElement;");
  for (std::size_t i = 0; i < presses; ++i) {
    check.press_key(GDK_KEY_Tab);
    // The web process moves the focus after the key is handed over.
    if (!check.wait_for("document.activeElement !== window.__checkFocus")) break;
    check.run("window.__checkFocus = document.activeElement;");
    const Json focused = value_of(check, std::string(kVisibleControls) +
                                             "const e = document.activeElement;"
                                             "return e && e !== document.body ? describe(e) : null;");
    if (!focused.is_null()) {
      if (!reached.empty() && reached.front() == focused) break;  // round the page once
      reached.push_back(focused);
    }
  }
  return reached;
}

}  // namespace

void open_view(Checker& check, std::string_view view_id) {
  check.run("document.querySelector('#views button[data-view=" + std::string(view_id) +
            "]').click();");
}

void check_first_run(Checker& check, desktop::Application& application) {
  check.expect("a fresh data root opens on the agreement",
               check.wait_for("!document.getElementById('setup-view').hidden && "
                              "!document.getElementById('setup-license').hidden"));
  check.run("document.getElementById('accept-license').click();");
  check.expect("accepting the agreement shows the model choices",
               check.wait_for("document.getElementById('setup-license').hidden && "
                              "!document.getElementById('setup-models').hidden"));
  const std::string built_in = "document.querySelector('#setup-downloads "
                               "li[data-artifact-id=\"assistant.gemma-4-e2b.q4_0\"]')";
  check.expect("a built-in model this build does not include says so and offers no download",
               check.wait_for(built_in + ".querySelector('.model-state').textContent === "
                                         "'not included in this build' && !" +
                              built_in + ".querySelector('button')"));

  check.run("document.getElementById('setup-add-model').click();");
  check.expect("setup lists the added model, ready and used for new chats",
               check.wait_for("(() => { const row = document.querySelector("
                              "'#setup-own-models li'); return row && row.dataset.state === "
                              "'ready' && row.querySelector('.badge') !== null; })()"));
  check.expect("setup offers to start chatting",
               check.wait_for("!document.getElementById('setup-done').hidden"));
  const Json chats_before = answer_of(application, "list_chat_sessions",
                                      Json{{"includeArchived", false}});
  check.run("document.getElementById('setup-finish').click();");
  check.expect("Start chatting opens the chats with the message box focused",
               check.wait_for("!document.getElementById('chats-view').hidden && "
                              "document.activeElement === document.getElementById('prompt') && "
                              "!document.querySelector('#chat-list li.selected')"));

  check.run("const box = document.getElementById('prompt');"
            "box.value = 'Why is the sky blue?';"
            "box.dispatchEvent(new InputEvent('input', {bubbles: true}));");
  check.press_key(GDK_KEY_Return);
  const std::string user_turn = "document.querySelector('#messages li.user[data-user-turn-id]')";
  check.expect("Enter sends the question into a new chat and the answer streams",
               check.wait_for(user_turn + " && document.querySelector("
                                          "'#messages li.assistant[data-turn-id]')"));
  check.expect("the turn ends done beside its message",
               check.wait_for(user_turn + ".dataset.turnState === 'done' && " + user_turn +
                              ".querySelector('.turn-state').textContent === 'Done' && "
                              "document.getElementById('turn-state').textContent === 'Done'"));
  check.expect_value("the answer shows rendered, the message box is empty",
                     "return [document.querySelector('#messages li.assistant .message-body')"
                     ".textContent.trim(), document.getElementById('prompt').value];",
                     Json::array({"Rayleigh scattering makes daytime skies look blue.", ""}));

  std::string added_id;
  for (const Json& model : answer_of(application, "list_local_models", Json::object())) {
    if (model.value("builtIn", true) == false) added_id = model.value("modelId", "");
  }
  const Json chats = answer_of(application, "list_chat_sessions", Json{{"includeArchived", false}});
  const Json selected = value_of(check, "return document.querySelector('#chat-list li.selected')"
                                        "?.dataset.sessionId ?? null;");
  std::string bound_to;
  for (const Json& chat : chats) {
    if (chat.value("id", "") == selected) bound_to = chat.value("modelId", "");
  }
  check.expect("sending with no chat selected created one chat, bound to the added model",
               chats.size() == chats_before.size() + 1 && !added_id.empty() &&
                   bound_to == added_id,
               "added " + added_id + ", chat bound to " + bound_to);
  check.expect_value("no error shows",
                     "return document.getElementById('error-line').textContent;", Json(""));
}

void check_unanswerable_chat(Checker& check, const std::string& session) {
  open_view(check, "chats-view");
  check.run("document.querySelector('#chat-list li[data-session-id=\"" + session +
            "\"] button').click();");
  check.wait_for("document.querySelector('#chat-list li.selected')?.dataset.sessionId === " +
                 js_text(session));
  check.expect_value("the picker shows the chat's model disabled, with why it cannot answer",
                     "const o = document.getElementById('model-picker').selectedOptions[0];"
                     "return [o.disabled, o.textContent];",
                     Json::array({true, "Gemma 4 E2B (not included in this build)"}));
  check.run("const box = document.getElementById('prompt');"
            "box.value = 'Anyone there?';"
            "box.dispatchEvent(new InputEvent('input', {bubbles: true}));"
            "document.getElementById('send').click();");
  const std::string failed = "document.querySelector('#messages li.user[data-turn-state=failed]')";
  check.expect("the turn fails beside its message", check.wait_for(failed),
               foundation::write_compact_json(value_of(
                   check, "return [...document.querySelectorAll('#messages li')]"
                          ".map(li => [li.className, li.dataset.turnState ?? null,"
                          " li.textContent.slice(0, 120)]);")));
  const Json shown = value_of(
      check, "const box = " + failed + ".querySelector('.turn-failure');"
             "return [box.hidden, box.querySelector('.failure-text')?.textContent ?? '',"
             " box.querySelector('.failure-next')?.textContent ?? '',"
             " box.querySelector('details')?.open ?? null,"
             " box.querySelector('details .failure-code')?.textContent ?? ''];");
  const bool sentence = shown.is_array() && shown.size() == 5 && shown[0] == false &&
                        shown[1].is_string() && shown[2].is_string() &&
                        shown[1].get<std::string>().ends_with(".") &&
                        shown[1].get<std::string>().find('_') == std::string::npos &&
                        !shown[2].get<std::string>().empty() && shown[3] == false &&
                        shown[4].get<std::string>().find('_') != std::string::npos;
  check.expect("the failure shows a sentence and a next step, the code under a disclosure",
               sentence, foundation::write_compact_json(shown));
}

void check_composer_keys(Checker& check) {
  open_view(check, "chats-view");
  check.run("const box = document.getElementById('prompt'); box.value = '';"
            "box.dispatchEvent(new InputEvent('input', {bubbles: true}));");
  check.expect_value("Send is disabled while the message is blank",
                     "return document.getElementById('send').disabled;", Json(true));
  check.run("const box = document.getElementById('prompt'); box.focus(); box.value = 'one';"
            "box.setSelectionRange(3, 3);"
            "box.dispatchEvent(new InputEvent('input', {bubbles: true}));"
            "window.__checkMessages = document.querySelectorAll('#messages li').length;");
  check.press_key(GDK_KEY_Return, GDK_SHIFT_MASK);
  check.expect_value("Shift+Enter breaks the line and sends nothing",
                     "return [document.getElementById('prompt').value,"
                     " document.querySelectorAll('#messages li').length === window.__checkMessages,"
                     " document.getElementById('send').disabled];",
                     Json::array({"one\n", true, false}));
  check.run("const box = document.getElementById('prompt'); box.value = '';"
            "box.dispatchEvent(new InputEvent('input', {bubbles: true}));");
}

void check_names_and_keyboard(Checker& check) {
  for (const char* view :
       {"setup-view", "chats-view", "projects-view", "agents-view", "artifacts-view",
        "settings-view"}) {
    open_view(check, view);
    if (std::string_view(view) == "settings-view") {
      // One provider's controls open beside the list; the custom form is checked in its turn.
      check.run("document.querySelector('#providers li[data-provider-id] button').click();");
      check.wait_for("!document.getElementById('provider-controls').hidden");
    }
    const Json unnamed = value_of(check, std::string(kVisibleControls) + kAccessibleName +
                                             "return controls.filter((e) => !nameOf(e))"
                                             ".map(describe);");
    check.expect(std::string("every control of ") + view + " has an accessible name",
                 unnamed == Json::array(), foundation::write_compact_json(unnamed));
    const Json controls =
        value_of(check, std::string(kVisibleControls) + "return controls.map(describe);");
    const Json reached = tab_through(check);
    check.expect(std::string("Tab reaches every control of ") + view + ", in page order",
                 !controls.empty() && reached == controls,
                 "reached " + foundation::write_compact_json(reached) + ", controls " +
                     foundation::write_compact_json(controls));
  }
  check.run("[...document.querySelectorAll('#providers button')].at(-1).click();");
  const Json unnamed = value_of(check, std::string(kVisibleControls) + kAccessibleName +
                                           "return controls.filter((e) => !nameOf(e))"
                                           ".map(describe);");
  check.expect("every field of the custom provider form has an accessible name",
               unnamed == Json::array() &&
                   value_of(check, "return !document.getElementById('custom-provider').hidden;") ==
                       Json(true),
               foundation::write_compact_json(unnamed));
  open_view(check, "chats-view");
}

void check_catalogue(Checker& check, const std::filesystem::path& source_root) {
  const Json catalogue =
      value_of(check, "return (await import('vask-ui://app/catalogue.js')).catalogue;");
  const auto entry = [&](std::string_view table, const std::string& key) -> const Json* {
    if (!catalogue.is_object() || !catalogue.contains(table)) return nullptr;
    const Json& entries = catalogue.at(std::string(table));
    return entries.contains(key) ? &entries.at(key) : nullptr;
  };
  std::string missing_keys;
  for (const auto& category : turns::enum_texts(turns::TurnFailureCategoryV1{})) {
    const std::string key(turns::failure_localization_key(category.value));
    const Json* found = entry("keys", key);
    if (found == nullptr || found->value("title", "").empty() || found->value("next", "").empty()) {
      missing_keys += key + " ";
    }
  }
  check.expect("every failure category's key has a title and a next step in the catalogue",
               missing_keys.empty(), missing_keys);
  const std::set<std::string> codes = command_error_codes(source_root);
  std::string missing_codes;
  for (const std::string& code : codes) {
    const Json* found = entry("codes", code);
    if (found == nullptr || !found->is_string() || found->get<std::string>().empty()) {
      missing_codes += code + " ";
    }
  }
  check.expect("every command error code in the sources has a sentence in the catalogue",
               codes.size() > 20 && missing_codes.empty(),
               std::to_string(codes.size()) + " codes; missing: " + missing_codes);
}

void save_light_and_dark(Checker& check, const std::filesystem::path& folder,
                         std::string_view name) {
  for (const bool dark : {false, true}) {
    const std::filesystem::path file =
        folder / (std::string(name) + (dark ? "-dark.png" : "-light.png"));
    check.expect("the page follows the desktop's " + std::string(dark ? "dark" : "light") +
                     " style",
                 check.prefer_dark(dark));
    check.pause(std::chrono::milliseconds(150));
    check.expect(file.filename().string() + " saved", check.save_snapshot(file), file.string());
  }
  check.prefer_dark(false);
}

}  // namespace vask::window_check
