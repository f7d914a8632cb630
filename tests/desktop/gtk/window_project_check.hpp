// The projects and files views in the real window: a project is created, given instructions and
// a scratchpad, deleted and restored; a file the assistant made and proved is listed as
// verified.
#pragma once

#include <filesystem>
#include <string>

#include "desktop/application.hpp"
#include "desktop/gtk/window_checker.hpp"
#include "model_supply/model_supply.hpp"

namespace vask::window_check {

// Drives the projects view from "New project" to undoing its deletion, reading the store back
// through the commands.
void check_projects(Checker& check, desktop::Application& application);

// Imports a text document, staged under `folder`, into the project that check_projects left,
// searches it from the projects view and expects the passage listed with its verified label.
void check_project_document_search(Checker& check, desktop::Application& application,
                                   const std::filesystem::path& folder);

// Writes a scripted fixture into the model root of `supply` and makes it the only artifact of its
// manifest, as the built-in model: every cited answer then claims one sentence citing "S1".
void pin_answering_built_in_model(model_supply::ModelSupplySettings& supply);

// Creates a project holding one text document, staged under `folder`, and asks it a question from
// the projects view: the answer shows its claim with the cited passage. Requires: the built-in
// model pinned by pin_answering_built_in_model.
void check_project_document_answer(Checker& check, desktop::Application& application,
                                   const std::filesystem::path& folder);

// Indexes a file written under `folder` for the chat `session` as a verified artifact, then opens
// the files view and expects it listed as verified.
void check_artifacts(Checker& check, desktop::Application& application,
                     const std::filesystem::path& folder, const std::string& session);

}  // namespace vask::window_check
