#include "desktop/gtk/window_project_check.hpp"

#include <fstream>
#include <string_view>

#include "data/store/artifacts/artifact_projection.hpp"
#include "data/store/data_store.hpp"
#include "data/store/projects/project_documents.hpp"
#include "data/store/projects/project_mutations.hpp"
#include "data/store/projects/staged_text_document.hpp"
#include "desktop/gtk/window_page_check.hpp"
#include "foundation/digest.hpp"
#include "foundation/file_digest.hpp"
#include "foundation/json.hpp"
#include "foundation/json_writer.hpp"
#include "lib/application_commands.hpp"
#include "support/gguf_fixtures.hpp"

namespace vask::window_check {
namespace {

using foundation::Json;

constexpr std::string_view kPassage = "The hourly rate is $280 for senior consultants.";
// The built-in model's constrained answer: one claim citing the first offered passage. Each token
// appears once, as the scripted fixture requires.
constexpr std::string_view kCitedAnswer =
    R"({"claims":[{"text":"The rate is $280.","citationIds":["S1"]}]})";
constexpr std::string_view kPassageLabel = "S1 [rates.txt, Page 1]";

Json answer_of(desktop::Application& application, std::string_view command, Json arguments) {
  desktop::Answer answer =
      application.invoke(lib::kMainWindow, std::string(command), std::move(arguments));
  return answer ? *answer : Json(nullptr);
}

std::string js_text(std::string_view text) {
  return foundation::write_compact_json(Json(std::string(text)));
}

// Types `text` into the field `id` and submits the form that holds it.
void submit_field(Checker& check, std::string_view id, std::string_view text) {
  check.run("const field = document.getElementById(" + js_text(id) + ");"
            "field.value = " + js_text(text) + "; field.form.requestSubmit();");
}

// Imports a text document holding kPassage, staged under `folder`, into `project`.
void import_rates_document(Checker& check, desktop::Application& application,
                           const std::string& project, const std::filesystem::path& folder) {
  const auto document =
      data::store::store_test::staged_text_document(folder, "rates.txt", std::string(kPassage));
  const auto store = application.handle().state<data::store::DataStore>();
  check.expect("a text document enters the project",
               store != nullptr && data::store::insert_project_documents(
                                       *store, "op-window-import", project, {document})
                                       .has_value());
}

}  // namespace

void pin_answering_built_in_model(model_supply::ModelSupplySettings& supply) {
  std::filesystem::create_directories(supply.model_root);
  test_support::ScriptedModelOptions options;
  options.script = test_support::fixture_tokens(test_support::FixtureVocabulary::gemma4,
                                                kCitedAnswer);
  const auto model =
      test_support::write_scripted_model(supply.model_root, "assistant.gguf", options);
  model_supply::ModelArtifact artifact;
  artifact.id = std::string(model_supply::kAssistantModelArtifactId);
  artifact.file_name = model.filename().string();
  artifact.sha256 = *foundation::sha256_file_hex(model);
  artifact.byte_length = std::filesystem::file_size(model);
  supply.manifest = model_supply::ModelManifest{1, {std::move(artifact)}};
}

void check_projects(Checker& check, desktop::Application& application) {
  open_view(check, "projects-view");
  check.expect("the projects view opens empty",
               check.wait_for("!document.getElementById('projects-view').hidden && "
                              "!document.getElementById('project-list-empty').hidden"));
  submit_field(check, "new-project-name", "Launch");
  check.expect("a created project is listed and shown",
               check.wait_for("document.querySelectorAll('#project-list li').length === 1 && "
                              "document.getElementById('project-title').textContent === "
                              "'Launch' && !document.getElementById('project-body').hidden"));

  submit_field(check, "project-instructions", "Answer in one sentence.");
  check.expect("the instructions are stored",
               check.wait_until([&] {
                 const Json listed = answer_of(application, "list_projects", Json::object());
                 return listed.is_array() && listed.size() == 1 &&
                        listed[0].value("instructions", "") == "Answer in one sentence.";
               }));
  submit_field(check, "project-scratchpad", "## Checklist\n\nBook the venue.");
  check.expect("the scratchpad is stored at its first revision",
               check.wait_for("document.getElementById('scratchpad-revision').textContent === "
                              "'Revision 1'"));

  check.run("document.getElementById('delete-project').click();");
  check.expect("a deleted project leaves the list and offers an undo",
               check.wait_for("!document.getElementById('project-undo-banner').hidden && "
                              "document.querySelectorAll('#project-list li').length === 0"));
  check.run("document.getElementById('undo-project-delete').click();");
  check.expect("undo brings the project back",
               check.wait_for("document.getElementById('project-undo-banner').hidden && "
                              "document.querySelectorAll('#project-list li').length === 1"));
  const Json listed = answer_of(application, "list_projects", Json::object());
  const std::string project = listed.is_array() && listed.size() == 1
                                  ? listed[0].value("projectId", "")
                                  : std::string();
  const Json scratchpad =
      answer_of(application, "get_project_scratchpad", Json{{"projectId", project}});
  check.expect("the restored project keeps its scratchpad",
               scratchpad.is_object() &&
                   scratchpad.value("markdown", "") == "## Checklist\n\nBook the venue.",
               foundation::write_compact_json(scratchpad));
}

void check_project_document_search(Checker& check, desktop::Application& application,
                                   const std::filesystem::path& folder) {
  const Json listed = answer_of(application, "list_projects", Json::object());
  const std::string project = listed.is_array() && listed.size() == 1
                                  ? listed[0].value("projectId", "")
                                  : std::string();
  import_rates_document(check, application, project, folder);
  // Reopening the project lists the document; the search shows its passage by its record.
  check.run("document.querySelector('#project-list li button').click();");
  submit_field(check, "project-document-query", "hourly rate");
  check.expect("a search lists the passage with its verified label",
               check.wait_for("(() => { const item = document.querySelector("
                              "'#project-document-results li.citation');"
                              " return item && item.textContent.includes(" +
                              js_text(kPassageLabel) + ") && item.textContent.includes(" +
                              js_text(kPassage) + "); })()"));
}

void check_project_document_answer(Checker& check, desktop::Application& application,
                                   const std::filesystem::path& folder) {
  const auto store = application.handle().state<data::store::DataStore>();
  check.expect("the store is open", store != nullptr);
  if (store == nullptr) return;
  auto created = data::store::create_project(*store, {"op-window-project", "Vendors", "", {}});
  check.expect("a project is created", created.has_value());
  if (!created) return;
  import_rates_document(check, application, created->value.project_id, folder);

  open_view(check, "projects-view");
  check.expect("the project is listed",
               check.wait_for("document.querySelectorAll('#project-list li').length === 1"));
  check.run("document.querySelector('#project-list li button').click();");
  check.expect("the project's document is listed",
               check.wait_for("document.querySelector('#project-documents li')"
                              "?.textContent.includes('rates.txt')"));
  check.run("document.getElementById('project-document-query').value = 'What is the hourly rate?';"
            "document.getElementById('project-document-ask').click();");
  check.expect("Ask shows the model's claim with the passage it cites, by its verified label",
               check.wait_for("(() => { const claim = document.querySelector("
                              "'#project-document-answer li.claim');"
                              " const cited = claim?.querySelector('li.citation');"
                              " return claim && claim.firstChild.textContent === 'The rate is $280.'"
                              " && cited && cited.textContent.includes(" + js_text(kPassageLabel) +
                              ") && cited.textContent.includes(" + js_text(kPassage) + "); })()"));
  check.expect_value("no error shows", "return document.getElementById('error-line').textContent;",
                     Json(""));
}

void check_artifacts(Checker& check, desktop::Application& application,
                     const std::filesystem::path& folder, const std::string& session) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = std::filesystem::canonical(folder) / "brief.md";
  const std::string bytes = "# Brief\n";
  std::ofstream(file, std::ios::binary) << bytes;
  const Json facts = {{"canonicalPath", file.string()},
                      {"contentSha256", foundation::sha256_hex(bytes)},
                      {"byteCount", bytes.size()}};
  Json observed = facts;
  observed["regularFile"] = true;
  const data::store::artifact_store::ArtifactReceipt receipt{
      "artifacts.create", "receipt_window_check", true, facts,
      Json{{"verified", true}, {"observed", observed}}, 1};
  const auto store = application.handle().state<data::store::DataStore>();
  const bool indexed =
      store != nullptr &&
      data::store::artifact_store::project_verified_artifact_bound(*store, receipt, session,
                                                                   std::nullopt)
          .has_value();
  check.expect("a proved file enters the artifact index", indexed);
  open_view(check, "artifacts-view");
  check.expect("the files view lists it as verified",
               check.wait_for("(() => { const row = document.querySelector('#artifact-list li');"
                              " return row && row.dataset.state === 'verified' && "
                              "row.textContent.includes('brief.md'); })()"));
}

}  // namespace vask::window_check
