#include "desktop/gtk/window_chat_check.hpp"

#include <string>
#include <string_view>
#include <variant>

#include "foundation/json.hpp"
#include "foundation/json_writer.hpp"
#include "lib/application_commands.hpp"
#include "support/gguf_fixtures.hpp"

namespace vask::window_check {
namespace {

using foundation::Json;

// Each token of a script appears once: the fixture is a bigram machine.
constexpr std::string_view kAnswerScript = "Rayleigh scattering makes daytime skies look blue.";
constexpr std::string_view kEndlessScript = "Counting sheep again and";
constexpr std::string_view kAnsweringName = "Answering fixture";
constexpr std::string_view kEndlessName = "Endless fixture";
constexpr std::string_view kFinished = "vask://queued-turn-finished";

// The command's answer, or null when it failed.
Json answer_of(desktop::Application& application, std::string_view command, Json arguments) {
  desktop::Answer answer = application.invoke(lib::kMainWindow, std::string(command), std::move(arguments));
  return answer ? *answer : Json(nullptr);
}

// The text member `key` of `record`, or "" when it is missing or not text.
std::string text_of(const Json& record, std::string_view key) {
  if (!record.is_object()) return {};
  const auto found = record.find(key);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// `text` as a JavaScript string literal.
std::string js_text(std::string_view text) {
  return foundation::write_compact_json(Json(std::string(text)));
}

// Renames the settings' model row `row` (a page expression) to `name` and waits until the chat's
// model picker offers it.
bool rename_model(Checker& check, const std::string& row, std::string_view name) {
  check.run("window.prompt = () => " + js_text(name) + ";"
            "[...(" + row + ").querySelectorAll('button')]"
            ".find(b => b.textContent === 'Rename').click();");
  return check.wait_for("[...document.querySelectorAll('#model-picker option')]"
                        ".some(o => o.dataset.label === " + js_text(name) + " && !o.disabled)");
}

// Clicks the page's picker button `button`, renames the model it adds to `name` through the
// settings, and waits until the chat's model picker offers it.
bool add_model(Checker& check, std::string_view button, std::string_view name) {
  check.run("window.__checkModelIds = [...document.querySelectorAll('#local-models li')]"
            ".map(li => li.dataset.modelId);"
            "document.getElementById(" + js_text(button) + ").click();");
  const std::string added = "[...document.querySelectorAll('#local-models li')]"
                            ".find(li => !window.__checkModelIds.includes(li.dataset.modelId))";
  return check.wait_for(added) && rename_model(check, added, name);
}

// Chooses the model `name` in the chat's picker and waits until the chat is bound to it.
bool choose_model(Checker& check, desktop::Application& application, const std::string& session,
                  std::string_view name) {
  std::string model_id;
  for (const Json& model : answer_of(application, "list_local_models", Json::object())) {
    if (text_of(model, "displayName") == name) model_id = text_of(model, "modelId");
  }
  if (model_id.empty()) return false;
  check.run("const picker = document.getElementById('model-picker');"
            "picker.value = [...picker.options].find(o => o.dataset.label === " + js_text(name) +
            ").value;"
            "picker.dispatchEvent(new Event('change'));");
  return check.wait_until([&] {
    for (const Json& chat :
         answer_of(application, "list_chat_sessions", Json{{"includeArchived", false}})) {
      if (text_of(chat, "id") == session) return text_of(chat, "modelId") == model_id;
    }
    return false;
  });
}

// Records, in the page, every delta and turn end as the page's own listeners leave them: each
// entry holds the text the turn's answer shows just after the page handled the event.
void record_turn_events(Checker& check) {
  check.run(R"(
    if (!window.__checkTurnEvents) {
      const { listen } = await import('vask-ui://app/bridge.js');
      window.__checkTurnEvents = [];
      const shown = (turnId) => document.querySelector(
          `li[data-turn-id="${turnId}"] .message-body`)?.textContent ?? null;
      for (const name of ['turn:response_delta', 'vask://queued-turn-finished']) {
        listen(name, (p) => window.__checkTurnEvents.push({
          event: name, turnId: p.turnId, delta: p.delta ?? null, status: p.status ?? null,
          code: p.error?.code ?? null, shown: shown(p.turnId) }));
      }
    }
    window.__checkTurnEvents.length = 0;)");
}

// Types `prompt` into the composer and sends it, as a user would.
void send_prompt(Checker& check, std::string_view prompt) {
  check.run("const box = document.getElementById('prompt'); box.focus();"
            "box.value = " + js_text(prompt) + ";"
            "box.dispatchEvent(new InputEvent('input', {bubbles: true}));"
            "document.getElementById('send').click();");
}

Json recorded_events(Checker& check) {
  auto value = check.run("return window.__checkTurnEvents;");
  const Json* events = std::get_if<Json>(&value);
  return events != nullptr && events->is_array() ? *events : Json::array();
}

bool turn_ended(Checker& check) {
  return check.wait_for("window.__checkTurnEvents.some(e => e.event === " + js_text(kFinished) +
                        ")");
}

Json stored_messages(desktop::Application& application, const std::string& session) {
  return answer_of(application, "list_chat_messages", Json{{"sessionId", session}});
}

// The text the page shows as the answer of `turn_id`, without the rendering's closing newline.
std::string shown_answer(Checker& check, const std::string& turn_id) {
  auto value = check.run("return document.querySelector('li[data-turn-id=\"' + " +
                         js_text(turn_id) + " + '\"] .message-body')?.textContent.trim() ?? null;");
  const Json* text = std::get_if<Json>(&value);
  return text != nullptr && text->is_string() ? text->get<std::string>() : std::string();
}

// Checks the answer of the turn the events recorded: streamed in pieces shown as they came,
// ended "completed", and shown as the message the store holds.
void check_answered_turn(Checker& check, desktop::Application& application,
                         const std::string& session, const std::string& what) {
  const Json events = recorded_events(check);
  std::string turn_id;
  std::string streamed;
  int pieces = 0;
  bool shown_while_streaming = true;
  bool completed = false;
  for (const Json& event : events) {
    if (turn_id.empty()) turn_id = text_of(event, "turnId");
    if (text_of(event, "event") == kFinished) {
      completed = text_of(event, "status") == "completed";
      break;
    }
    streamed += text_of(event, "delta");
    ++pieces;
    shown_while_streaming = shown_while_streaming && text_of(event, "shown") == streamed;
  }
  check.expect(what + ": the answer arrives in several pieces, each shown before the turn ends",
               pieces > 1 && shown_while_streaming, foundation::write_compact_json(events));
  check.expect(what + ": the turn completes", completed, foundation::write_compact_json(events));
  const Json messages = stored_messages(application, session);
  const Json stored = messages.is_array() && !messages.empty() ? messages.back() : Json(nullptr);
  const std::string shown = shown_answer(check, turn_id);
  check.expect(what + ": the shown answer is the stored assistant message",
               text_of(stored, "role") == "assistant" &&
                   text_of(stored, "content") == shown && streamed == shown &&
                   shown == kAnswerScript,
               "shown " + js_text(shown) + ", streamed " + js_text(streamed) + ", stored " +
                   foundation::write_compact_json(stored));
}

// A never-ending answer is cancelled mid-stream: the page shows the turn cancelled beside its
// message, the user's message stays, and the chat answers the next prompt.
void check_cancel(Checker& check, desktop::Application& application,
                  const std::string& session) {
  check.expect("the chat is bound to the never-ending model",
               choose_model(check, application, session, kEndlessName));
  record_turn_events(check);
  send_prompt(check, "Count the sheep");
  check.expect("the never-ending answer streams",
               check.wait_for("window.__checkTurnEvents.filter("
                              "e => e.event === 'turn:response_delta').length > 2"));
  check.run("document.getElementById('cancel-turn').click();");
  check.expect("the cancelled turn ends", turn_ended(check));
  const Json events = recorded_events(check);
  Json finished;
  for (const Json& event : events) {
    if (text_of(event, "event") == kFinished) finished = event;
  }
  const std::string turn_id = text_of(finished, "turnId");
  check.expect("the turn ends as cancelled",
               text_of(finished, "status") == "failed" &&
                   text_of(finished, "code") == "turn_cancelled",
               foundation::write_compact_json(finished));
  check.expect_value(
      "the page shows the turn cancelled beside its message",
      "const mine = document.querySelector('li[data-user-turn-id=\"' + " + js_text(turn_id) +
          " + '\"]');"
      "return [document.getElementById('turn-state').textContent,"
      " mine?.dataset.turnState ?? null, mine?.querySelector('.turn-state').textContent ?? null,"
      " mine?.querySelector('.message-body').textContent ?? null];",
      Json::array({"Cancelled", "cancelled", "Cancelled", "Count the sheep"}));
  const Json messages = stored_messages(application, session);
  const Json last = messages.is_array() && !messages.empty() ? messages.back() : Json(nullptr);
  check.expect("the cancelled turn's user message stays stored, with no answer",
               text_of(last, "role") == "user" &&
                   text_of(last, "content") == "Count the sheep",
               foundation::write_compact_json(messages));

  check.expect("the chat is bound to the answering model again",
               choose_model(check, application, session, kAnsweringName));
  record_turn_events(check);
  send_prompt(check, "And why at sunset?");
  check.expect("the next prompt's turn ends", turn_ended(check));
  check_answered_turn(check, application, session, "after a cancel");
}

}  // namespace

void prepare_chat_models(const std::filesystem::path& folder, desktop::ScriptedDialogs& dialogs) {
  std::filesystem::create_directories(folder);
  // Untagged turns start with the capability selection, which answers a plain question itself.
  dialogs.push_path(test_support::write_scripted_model(
      folder, "Answering.gguf", test_support::direct_answer_options(kAnswerScript)));
  dialogs.push_path(test_support::write_scripted_model(
      folder, "Endless.gguf", test_support::direct_answer_options(kEndlessScript, true)));
}

void check_chat(Checker& check, desktop::Application& application,
                const std::filesystem::path& snapshot) {
  check.run("document.querySelector('#views button[data-view=settings-view]').click();");
  check.expect("the model added in setup can be renamed and is offered to chats",
               rename_model(check,
                            "[...document.querySelectorAll('#local-models li')]"
                            ".find(li => li.dataset.state === 'ready')",
                            kAnsweringName));
  check.expect("a model added through the settings picker is offered to chats",
               add_model(check, "add-local-model", kEndlessName));

  check.run("document.querySelector('#views button[data-view=chats-view]').click();"
            "window.__checkChats = [...document.querySelectorAll('#chat-list li')]"
            ".map(li => li.dataset.sessionId);"
            "document.getElementById('new-chat').click();");
  const std::string created = "document.querySelector('#chat-list li.selected')";
  check.expect("a new chat is created and selected",
               check.wait_for(created + " && !window.__checkChats.includes(" + created +
                              ".dataset.sessionId)"));
  auto id = check.run("return " + created + ".dataset.sessionId;");
  const std::string session = std::holds_alternative<Json>(id) && std::get<Json>(id).is_string()
                                  ? std::get<Json>(id).get<std::string>()
                                  : std::string();
  check.expect("the chat is bound to the answering model",
               choose_model(check, application, session, kAnsweringName));

  record_turn_events(check);
  send_prompt(check, "Why is the sky blue?");
  check.expect("the typed prompt's turn ends", turn_ended(check));
  check_answered_turn(check, application, session, "a typed prompt");
  check.expect("the chat shows the title its first turn gave it",
               check.wait_for("document.getElementById('chat-title').textContent !== "
                              "'Untitled chat'"));
  check.expect_value("no error shows", "return document.getElementById('error-line').textContent;",
                     Json(""));
  check.expect("chat snapshot saved", check.save_snapshot(snapshot), snapshot.string());

  check_cancel(check, application, session);
}

}  // namespace vask::window_check
