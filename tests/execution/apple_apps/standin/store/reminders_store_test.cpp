// The automation program's reminders against the desktop task lists on a private session bus
// (run_with_calendar_store.sh): fixture lists written before the store starts, and what each
// operation leaves in the store read back through libecal itself.
#include <gtest/gtest.h>
#include <libecal/libecal.h>

#include <algorithm>
#include <memory>
#include <set>

#include "execution/apple_apps/standin/answer_rows.hpp"
#include "execution/apple_apps/standin/automation_request.hpp"
#include "execution/apple_apps/task_list_fixture.hpp"
#include "platform/address_book/address_book.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::apple_apps::standin {
namespace {

using testing::answer_rows;
using testing::split_answer;

// Written before any test starts the store, whichever suite runs first.
class TaskListFixtures : public ::testing::Environment {
 public:
  void SetUp() override {
    using test_support::vtodo;
    test_support::write_local_task_list("errands", "Errands",
                                        vtodo("shared", "Post the letter"));
    test_support::write_local_task_list("home", "Home", vtodo("shared", "Water the plants"));
    test_support::write_local_task_list(
        "reading", "Reading",
        vtodo("open", "Buy milk", "DESCRIPTION:Two litres\nDUE:20240301T090000\n") +
            vtodo("done", "Return books", "STATUS:COMPLETED\nCOMPLETED:20240102T100000Z\n") +
            vtodo("half", "Tidy up", "PERCENT-COMPLETE:100\n") +
            vtodo("broken", "Unreadable", "DUE:not-a-time\n"));
    test_support::write_local_task_list(
        "chores", "Chores", vtodo("chore", "Sweep", "DUE;VALUE=DATE:20240305\n"));
  }
};
const auto* const kFixtures = ::testing::AddGlobalTestEnvironment(new TaskListFixtures);

struct ClientDeleter {
  void operator()(ECalClient* client) const { g_object_unref(client); }
};
struct ComponentDeleter {
  void operator()(ICalComponent* component) const { g_object_unref(component); }
};
using StoredItem = std::unique_ptr<ICalComponent, ComponentDeleter>;

// The item `uid` of list `list_uid` as the store holds it; null when it has none.
StoredItem stored_item(const char* list_uid, const std::string& uid) {
  ESourceRegistry* registry = e_source_registry_new_sync(nullptr, nullptr);
  if (registry == nullptr) return nullptr;
  ESource* source = e_source_registry_ref_source(registry, list_uid);
  std::unique_ptr<ECalClient, ClientDeleter> client(E_CAL_CLIENT(
      e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_TASKS, 1, nullptr, nullptr)));
  g_object_unref(source);
  g_object_unref(registry);
  ICalComponent* component = nullptr;
  GError* error = nullptr;
  if (client == nullptr ||
      !e_cal_client_get_object_sync(client.get(), uid.c_str(), nullptr, &component, nullptr,
                                    &error)) {
    if (error != nullptr) g_error_free(error);
    return nullptr;
  }
  return StoredItem(component);
}

class AutomationReminders : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::in_calendar_store_harness())
        << "run through tests/support/run_with_calendar_store.sh";
  }

  AutomationOutcome serve(const std::string& record) {
    return serve_automation_request(testing::automation_request(record, home.path() / "Maildir"),
                                    book, task_lists);
  }

  std::set<std::string> read_ids(const std::string& record) {
    const auto outcome = serve(record);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.standard_error;
    std::set<std::string> ids;
    for (const auto& row : answer_rows(outcome.standard_output)) ids.insert(row.at(0));
    return ids;
  }

  test_support::TempDir home;
  platform::address_book::AddressBook book;
  platform::calendar_store::TaskLists task_lists;
};

TEST_F(AutomationReminders, CreatesInErrandsWithAFloatingDueAndNoBody) {
  const auto created = serve(
      R"({"kind":"remindersCreate","list":"Errands","title":"Pay rent","body":null,"dueLocalIso":"2024-02-29T23:59:59","binding":"b-create"})");

  ASSERT_EQ(created.exit_code, 0) << created.standard_error;
  const auto fields = split_answer(created.standard_output, '\x1f');
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0], "ok");
  EXPECT_EQ(fields[1], "b-create");
  const StoredItem item = stored_item("errands", fields[2]);
  ASSERT_NE(item, nullptr);
  EXPECT_STREQ(i_cal_component_get_summary(item.get()), "Pay rent");
  EXPECT_EQ(i_cal_component_get_first_property(item.get(), I_CAL_DESCRIPTION_PROPERTY), nullptr);
  ICalProperty* due = i_cal_component_get_first_property(item.get(), I_CAL_DUE_PROPERTY);
  ASSERT_NE(due, nullptr);
  // Floating: no zone parameter, not UTC, a date with a time.
  EXPECT_EQ(i_cal_property_get_first_parameter(due, I_CAL_TZID_PARAMETER), nullptr);
  ICalTime* value = i_cal_property_get_due(due);
  EXPECT_STREQ(i_cal_time_as_ical_string(value), "20240229T235959");
  EXPECT_FALSE(i_cal_time_is_utc(value));
  g_object_unref(value);
  g_object_unref(due);
}

TEST_F(AutomationReminders, ReadsFilterByCompletionAndSkipAnItemThatDoesNotParse) {
  const struct {
    const char* completed;
    std::set<std::string> ids;
  } cases[] = {{"false", {"open"}}, {"true", {"done", "half"}}, {"null", {"open", "done", "half"}}};
  for (const auto& c : cases) {
    EXPECT_EQ(read_ids(std::string(R"({"kind":"remindersRead","list":"Reading","completed":)") +
                       c.completed + R"(,"maxReminders":100})"),
              c.ids)
        << c.completed;
  }
  const auto outcome =
      serve(R"({"kind":"remindersRead","list":"Reading","completed":false,"maxReminders":100})");
  EXPECT_EQ(answer_rows(outcome.standard_output),
            (std::vector<std::vector<std::string>>{
                {"open", "Reading", "Buy milk", "Two litres", "2024-03-01T09:00:00", "false"}}));
}

TEST_F(AutomationReminders, ReadsEveryListUpToTheLimit) {
  const auto every = read_ids(R"({"kind":"remindersRead","list":null,"completed":null,"maxReminders":100})");
  EXPECT_TRUE(every.contains("shared"));
  EXPECT_TRUE(every.contains("open"));
  EXPECT_FALSE(every.contains("broken"));
  EXPECT_EQ(read_ids(R"({"kind":"remindersRead","list":null,"completed":null,"maxReminders":2})")
                .size(),
            2u);
}

TEST_F(AutomationReminders, CompletesThenDeletesByUid) {
  const auto completed =
      serve(R"({"kind":"remindersComplete","reminderId":"chore","binding":"b-done"})");
  ASSERT_EQ(completed.exit_code, 0) << completed.standard_error;
  EXPECT_EQ(completed.standard_output, "ok\x1f" "b-done\x1f" "chore");
  const StoredItem item = stored_item("chores", "chore");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(i_cal_component_get_status(item.get()), I_CAL_STATUS_COMPLETED);
  ICalProperty* when = i_cal_component_get_first_property(item.get(), I_CAL_COMPLETED_PROPERTY);
  EXPECT_NE(when, nullptr);
  if (when != nullptr) g_object_unref(when);
  ICalProperty* percent =
      i_cal_component_get_first_property(item.get(), I_CAL_PERCENTCOMPLETE_PROPERTY);
  ASSERT_NE(percent, nullptr);
  EXPECT_EQ(i_cal_property_get_percentcomplete(percent), 100);
  g_object_unref(percent);

  const auto deleted =
      serve(R"({"kind":"remindersDelete","reminderId":"chore","binding":"b-gone"})");
  ASSERT_EQ(deleted.exit_code, 0) << deleted.standard_error;
  EXPECT_EQ(deleted.standard_output, "ok\x1f" "b-gone\x1f" "chore");
  EXPECT_EQ(stored_item("chores", "chore"), nullptr);
  const auto again =
      serve(R"({"kind":"remindersDelete","reminderId":"chore","binding":"b-gone"})");
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.standard_error, "reminder binding not unique\n");
}

TEST_F(AutomationReminders, OneUidInTwoListsIsNotUniqueAndStaysAsItWas) {
  for (const char* record :
       {R"({"kind":"remindersComplete","reminderId":"shared","binding":"b"})",
        R"({"kind":"remindersDelete","reminderId":"shared","binding":"b"})"}) {
    const auto outcome = serve(record);
    EXPECT_EQ(outcome.exit_code, 1) << record;
    EXPECT_EQ(outcome.standard_error, "reminder binding not unique\n") << record;
  }
  for (const char* list : {"errands", "home"}) {
    const StoredItem item = stored_item(list, "shared");
    ASSERT_NE(item, nullptr) << list;
    EXPECT_NE(i_cal_component_get_status(item.get()), I_CAL_STATUS_COMPLETED) << list;
  }
}

TEST_F(AutomationReminders, AListThatDoesNotExistIsRefusedBeforeAnythingIsWritten) {
  const auto before =
      read_ids(R"({"kind":"remindersRead","list":null,"completed":null,"maxReminders":100})");
  for (const char* record :
       {R"({"kind":"remindersCreate","list":"Nowhere","title":"T","body":"B","dueLocalIso":null,"binding":"b"})",
        R"({"kind":"remindersCreate","list":"Errands","title":"T","body":null,"dueLocalIso":"2024-02-30T10:00:00","binding":"b"})",
        R"({"kind":"remindersRead","list":"errands","completed":null,"maxReminders":5})"}) {
    const auto outcome = serve(record);
    EXPECT_EQ(outcome.exit_code, 1) << record;
    EXPECT_NE(outcome.standard_error, "") << record;
  }
  EXPECT_EQ(read_ids(R"({"kind":"remindersRead","list":null,"completed":null,"maxReminders":100})"),
            before);
}

}  // namespace
}  // namespace vask::execution::apple_apps::standin
