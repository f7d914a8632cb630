#include "desktop/gtk/window_memory_check.hpp"

#include <string>

#include "data/store/data_store.hpp"
#include "data/store/memory_store/memory_writes.hpp"
#include "desktop/gtk/window_page_check.hpp"
#include "foundation/json.hpp"
#include "foundation/json_writer.hpp"
#include "lib/application_commands.hpp"

namespace vask::window_check {

void check_saved_memory(Checker& check, desktop::Application& application) {
  const auto store = application.handle().state<data::store::DataStore>();
  const data::store::MemoryRememberInput input{data::MemoryScope::global, std::nullopt,
                                               "I prefer metric units", "chat_window",
                                               "turn_window",           "goal_window",
                                               "window-check-memory"};
  check.expect("a fact is remembered",
               store != nullptr && data::store::remember_internal_memory(*store, input));

  open_view(check, "settings-view");
  check.expect("settings list the saved memory",
               check.wait_for("(() => { const rows = document.querySelectorAll("
                              "'#saved-memories li'); return rows.length === 1 && "
                              "rows[0].textContent.includes('I prefer metric units') && "
                              "document.getElementById('saved-memories-empty').hidden; })()"));
  check.run("document.querySelector('#saved-memories li button').click();");
  check.expect("delete removes the memory from the list",
               check.wait_for("document.querySelectorAll('#saved-memories li').length === 0 && "
                              "!document.getElementById('saved-memories-empty').hidden"));
  desktop::Answer listed = application.invoke(
      lib::kMainWindow, "list_internal_memories",
      foundation::Json{{"request", {{"operationId", "window-check-list"}}}});
  check.expect("the deleted memory is gone from the store",
               listed && listed->at("records").empty(),
               listed ? foundation::write_compact_json(*listed) : std::string());
}

}  // namespace vask::window_check
