#include "desktop/gtk/window_check_agents.hpp"

#include <string_view>

#include "desktop/gtk/window_page_check.hpp"
#include "foundation/json.hpp"
#include "foundation/json_writer.hpp"
#include "lib/application_commands.hpp"

namespace vask::window_check {
namespace {

using foundation::Json;

constexpr std::string_view kGeneralAssistant = "agent_general_assistant";

Json answer_of(desktop::Application& application, std::string_view command, Json arguments) {
  desktop::Answer answer =
      application.invoke(lib::kMainWindow, std::string(command), std::move(arguments));
  return answer ? *answer : Json(nullptr);
}

// The stored agent named `name`, archived ones included; null when there is none.
Json stored_agent(desktop::Application& application, std::string_view name) {
  const Json agents = answer_of(application, "list_agents", Json{{"includeArchived", true}});
  if (!agents.is_array()) return Json(nullptr);
  for (const Json& agent : agents) {
    if (agent.value("name", "") == name) return agent;
  }
  return Json(nullptr);
}

std::string bound_agent(desktop::Application& application, const std::string& session) {
  const Json binding =
      answer_of(application, "get_chat_agent_binding", Json{{"sessionId", session}});
  return binding.is_object() && binding["agentId"].is_string()
             ? binding["agentId"].get<std::string>()
             : std::string();
}

// Chooses `value` in the select `id` as the user would.
void choose(Checker& check, std::string_view id, const std::string& value) {
  check.run("const select = document.getElementById('" + std::string(id) + "');"
            "select.value = '" + value + "';"
            "select.dispatchEvent(new Event('change'));");
}

}  // namespace

void check_agents(Checker& check, desktop::Application& application, const std::string& session) {
  open_view(check, "agents-view");
  check.expect("the agents view lists the built-in assistant",
               check.wait_for("document.querySelector('#agent-list li[data-agent-id="
                              "\"agent_general_assistant\"]')"));
  check.run("document.getElementById('agent-name').value = 'Atlas';"
            "document.getElementById('agent-instructions').value = 'Cite a source for each claim.';"
            "document.querySelector('#agent-traits input[value=curious]').checked = true;"
            "document.getElementById('agent-form').requestSubmit();");
  check.expect("a created agent shows in the list",
               check.wait_for("[...document.querySelectorAll('#agent-list .agent-name')]"
                              ".some(e => e.textContent === 'Atlas')"));
  const Json created = stored_agent(application, "Atlas");
  const std::string agent = created.is_object() ? created.value("agentId", "") : "";
  check.expect("the agent is stored with its instructions, trait, automatic model and a tone",
               created.is_object() && created["avatarTone"].is_number_integer() &&
                   created["avatarTone"].get<int>() < 6 &&
                   created["instructions"] == Json("Cite a source for each claim.") &&
                   created["description"] == Json("") &&
                   created["personality"]["traits"] == Json::array({"curious"}) &&
                   created["routingMode"] == Json("automatic") && created["favorited"] == false,
               foundation::write_compact_json(created));
  const std::string row =
      "document.querySelector('#agent-list li[data-agent-id=\"" + agent + "\"]')";
  check.expect_value("the list shows the agent's tone",
                     "return " + row + ".querySelector('.agent-tone').dataset.tone;",
                     Json(created.is_object()
                              ? foundation::write_compact_json(created["avatarTone"])
                              : std::string()));

  check.run(row + ".querySelector('button[aria-label=\"Edit Atlas\"]').click();"
            "document.getElementById('agent-name').value = 'Atlas Research';"
            "document.getElementById('agent-description').value = 'Finds sources';"
            "document.getElementById('agent-form').requestSubmit();");
  check.expect("an edit shows in the list",
               check.wait_for(row + "?.querySelector('.agent-name').textContent === "
                                    "'Atlas Research'"));
  const Json edited = stored_agent(application, "Atlas Research");
  check.expect("an edit keeps what the form did not change",
               edited.is_object() && edited["description"] == Json("Finds sources") &&
                   edited["instructions"] == created["instructions"] &&
                   edited["personality"] == created["personality"],
               foundation::write_compact_json(edited));

  open_view(check, "chats-view");
  check.run("document.querySelector('#chat-list li[data-session-id=\"" + session +
            "\"] button').click();");
  const std::string picker = "document.getElementById('agent-picker')";
  check.expect("the chat header's picker lists the agent and shows the chat's agent",
               check.wait_for("!" + picker + ".disabled && " + picker + ".value === '" +
                              std::string(kGeneralAssistant) + "' && [..." + picker +
                              ".options].some(o => o.value === '" + agent +
                              "' && o.textContent === 'Atlas Research')"));
  choose(check, "agent-picker", agent);
  check.expect("choosing the agent in the picker binds the chat to it",
               check.wait_until([&] { return bound_agent(application, session) == agent; }));

  const Json chats_before =
      answer_of(application, "list_chat_sessions", Json{{"includeArchived", false}});
  choose(check, "new-agent-chat", agent);
  check.expect("New chat with… opens a new chat showing the agent",
               check.wait_for("(() => { const chat = document.querySelector('#chat-list "
                              "li.selected'); return chat && chat.dataset.sessionId !== '" +
                              session + "' && " + picker + ".value === '" + agent + "'; })()"));
  const Json chats = answer_of(application, "list_chat_sessions", Json{{"includeArchived", false}});
  std::string started;
  for (const Json& chat : chats) {
    bool known = false;
    for (const Json& before : chats_before) known = known || before["id"] == chat["id"];
    if (!known) started = chat.value("id", "");
  }
  check.expect("the started chat is the one new chat, bound to the agent",
               chats.size() == chats_before.size() + 1 &&
                   bound_agent(application, started) == agent,
               started);

  open_view(check, "agents-view");
  check.run(row + ".querySelector('button[aria-pressed]').click();");
  check.expect("favouriting marks the agent",
               check.wait_for(row + "?.dataset.favorited === 'true' && " + row +
                              ".querySelector('button[aria-pressed]').getAttribute("
                              "'aria-pressed') === 'true'"));
  check.run(row + ".querySelector('button[aria-label=\"Archive Atlas Research\"]').click();");
  check.expect("an archived agent leaves the list and the picker; its chat shows the built-in "
               "assistant",
               check.wait_for("!" + row + " && " + picker + ".value === '" +
                              std::string(kGeneralAssistant) + "' && ![..." + picker +
                              ".options].some(o => o.value === '" + agent + "')"));
  check.expect("the archived agent's chat is bound to the built-in assistant",
               bound_agent(application, started) == kGeneralAssistant);

  check.run("const box = document.getElementById('show-archived-agents'); box.checked = true;"
            "box.dispatchEvent(new Event('change'));");
  check.expect("Show archived lists the archived agent",
               check.wait_for(row + "?.dataset.archived === 'true'"));
  check.run("window.confirm = () => true;" + row +
            ".querySelector('button[aria-label=\"Delete Atlas Research\"]').click();");
  check.expect("a deleted agent leaves the list and the store",
               check.wait_for("!" + row) && stored_agent(application, "Atlas Research").is_null());
  check.run("const box = document.getElementById('show-archived-agents'); box.checked = false;"
            "box.dispatchEvent(new Event('change'));");
  check.expect_value("no error shows", "return document.getElementById('error-line').textContent;",
                     Json(""));
  open_view(check, "chats-view");
}

}  // namespace vask::window_check
