#include "turns/selection/native_file_pickers.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "desktop/application.hpp"

namespace vask::turns::selection {
namespace {

using desktop::DialogKind;
using desktop::DialogSelection;

TEST(NativeFilePickers, ProjectDocumentsPanelOffersOneDocumentsFilter) {
  desktop::Application application;
  auto dialogs = std::make_shared<desktop::ScriptedDialogs>();
  ASSERT_TRUE(application.handle().manage<desktop::NativeDialogs>(dialogs));
  dialogs->push(desktop::DialogAnswer(std::vector{DialogSelection::local("/a.pdf"),
                                                  DialogSelection::local("/b.md"),
                                                  DialogSelection::local("/c.txt")}));
  dialogs->push_cancel();

  const auto chosen = pick_project_document_files(application.handle());
  ASSERT_TRUE(chosen && *chosen);
  EXPECT_EQ((*chosen)->size(), 3u);
  const auto cancelled = pick_project_document_files(application.handle());
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(*cancelled);  // nothing, not an empty list

  const auto asked = dialogs->requests();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].kind, DialogKind::files);
  EXPECT_EQ(asked[0].filters,
            (std::vector<desktop::FileTypeFilter>{
                {"Documents", {"pdf", "docx", "xlsx", "xls", "csv", "md", "markdown", "txt"}}}));
  EXPECT_FALSE(asked[0].starting_folder);
}

TEST(NativeFilePickers, ExecutablePanelAdmitsAnyOneFile) {
  desktop::Application application;
  auto dialogs = std::make_shared<desktop::ScriptedDialogs>();
  ASSERT_TRUE(application.handle().manage<desktop::NativeDialogs>(dialogs));
  dialogs->push_path("/usr/local/bin/server");
  const auto chosen = pick_local_mcp_executable(application.handle());
  ASSERT_TRUE(chosen && *chosen);
  EXPECT_EQ(**chosen, DialogSelection::local("/usr/local/bin/server"));
  EXPECT_EQ(dialogs->requests().at(0).kind, DialogKind::file);
  EXPECT_TRUE(dialogs->requests().at(0).filters.empty());
}

TEST(NativeFilePickers, WithoutADialogFacilityTheyAreUnavailable) {
  desktop::Application application;
  EXPECT_EQ(pick_local_mcp_executable(application.handle()).error().code,
            desktop::kNativeDialogUnavailable);
  EXPECT_EQ(pick_project_document_files(application.handle()).error().code,
            desktop::kNativeDialogUnavailable);
}

}  // namespace
}  // namespace vask::turns::selection
