#include "desktop/gtk/window_attachment_check.hpp"

#include <fstream>
#include <string>
#include <vector>

#include "data/store/attachments/attachment_store.hpp"
#include "foundation/json_writer.hpp"
#include "support/loopback_server.hpp"
#include "support/streamed_completion.hpp"

namespace vask::window_check {
namespace {

namespace fs = std::filesystem;
using foundation::Json;
using namespace std::string_literals;

constexpr std::string_view kModel = "loop-vision";
const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0"s;

fs::path write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Connects `server` as a custom provider and makes a chat bound to its model; the chat's id, or
// "" when a step failed.
std::string cloud_chat(desktop::Application& application, test_support::LoopbackServer& server) {
  test_support::ScriptedReply verified;
  verified.pieces = {R"({"choices":[{"message":{"content":"ok"}}]})"};
  server.serve("/v1/chat/completions", verified);
  desktop::Answer connected = application.invoke(
      "main", "connect_custom_provider",
      Json{{"displayName", "Loopback vision"},
           {"baseUrl", server.origin() + "/v1"},
           {"apiKey", "sk-loopback-0123456789"},
           {"modelIds", {kModel}}});
  if (!connected) return "";
  desktop::Answer chat = application.invoke(
      "main", "create_chat_session",
      Json{{"request",
            {{"operationId", "window-check-attachments"},
             {"title", "Attachment chat"},
             {"providerId", (*connected)["providerId"]},
             {"modelId", kModel}}}});
  if (!chat) return "";
  // The capability selection answers the turn directly.
  server.serve("/v1/chat/completions",
               test_support::streamed_completion(
                   R"({"finalResponse":"A tiny picture.","followUpSuggestions":["More?","Why?"]})"));
  return (*chat)["value"]["id"].get<std::string>();
}

std::string chip_names() {
  return "[...document.querySelectorAll('#attachment-chips li span')].map(s => s.textContent)"
         ".sort().join()";
}

}  // namespace

void check_attachments(Checker& check, desktop::gtk::GtkWindowHost& host,
                       desktop::Application& application, desktop::ScriptedDialogs& dialogs,
                       const fs::path& folder) {
  fs::create_directories(folder);
  test_support::LoopbackServer server;
  const std::string session = cloud_chat(application, server);
  check.expect("a chat on a loopback cloud provider is made", !session.empty());
  if (session.empty()) return;

  check.run("location.reload();");
  check.wait_for("document.readyState === 'complete' && window.__vaskBridge");
  check.run("document.querySelector('#views button[data-view=chats-view]').click();");
  const std::string chat_item =
      "document.querySelector('#chat-list li[data-session-id=\"" + session + "\"]')";
  check.expect("the reloaded page lists the attachment chat", check.wait_for(chat_item));
  check.run(chat_item + ".click();");

  dialogs.push_path(write(folder / "picked.txt", "picked through the panel\n"));
  check.run("document.getElementById('attach').click();");
  check.expect("a file picked through the attach button shows as a chip",
               check.wait_for(chip_names() + " === 'picked.txt'"));
  const fs::path image = write(folder / "dot.png", kPng);
  const fs::path notes = write(folder / "notes.md", "# Notes\n\nA dot.\n");
  host.drop_uris({"file://" + image.string(), "file://" + notes.string(), "https://example.com/x"});
  check.expect("two files dropped on the window show as chips with their names",
               check.wait_for(chip_names() + " === 'dot.png,notes.md,picked.txt'"));

  auto picked_id = check.run(
      "return [...document.querySelectorAll('#attachment-chips li')]"
      ".find(li => li.textContent.startsWith('picked.txt')).dataset.attachmentId;");
  const std::string removed = std::holds_alternative<Json>(picked_id) &&
                                      std::get<Json>(picked_id).is_string()
                                  ? std::get<Json>(picked_id).get<std::string>()
                                  : "";
  check.run("document.querySelector('#attachment-chips button[aria-label=\"Remove picked.txt\"]')"
            ".click();");
  check.expect("the removed chip leaves", check.wait_for(chip_names() + " === 'dot.png,notes.md'"));
  auto store = application.handle().state<data::store::DataStore>();
  auto unbound = data::store::list_unbound_chat_attachments(*store, session);
  auto root = data::store::attachment_storage_root(*store);
  check.expect("removing a chip removes its row and its private copy",
               !removed.empty() && unbound && unbound->size() == 2 && root &&
                   !fs::exists(*root / (removed + ".blob")),
               removed);

  // The image alone goes with the message; the notes are removed first.
  check.run("document.querySelector('#attachment-chips button[aria-label=\"Remove notes.md\"]')"
            ".click();");
  check.expect("the notes chip leaves", check.wait_for(chip_names() + " === 'dot.png'"));
  const std::size_t requests_before = server.request_count();
  check.run("const box = document.getElementById('prompt'); box.focus();"
            "box.value = 'What is in the picture?';"
            "box.dispatchEvent(new InputEvent('input', {bubbles: true}));"
            "document.getElementById('send').click();");
  const std::string sent = "document.querySelector('#messages li.user[data-user-turn-id]')";
  check.expect("the message sent with the image completes its turn",
               check.wait_for(sent + "?.dataset.turnState === 'done'"));
  check.expect_value("the sent message lists its attachment and the composer has none",
                     "return [[..." + sent + ".querySelectorAll('.message-attachments li')]"
                     ".map(li => li.textContent),"
                     " document.getElementById('attachment-chips').hidden];",
                     Json::array({Json::array({"dot.png"}), true}));
  bool image_sent = false;
  for (std::size_t i = requests_before; i < server.request_count(); ++i) {
    image_sent = image_sent ||
                 server.requests()[i].body.find("data:image/png;base64,") != std::string::npos;
  }
  check.expect("the image reached the provider", image_sent);
}

}  // namespace vask::window_check
