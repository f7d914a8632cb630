// The projects and files views in the real window: a project is created, given instructions and
// a scratchpad, deleted and restored; a file the assistant made and proved is listed as
// verified.
#pragma once

#include <filesystem>
#include <string>

#include "desktop/application.hpp"
#include "desktop/gtk/window_checker.hpp"

namespace vask::window_check {

// Drives the projects view from "New project" to undoing its deletion, reading the store back
// through the commands.
void check_projects(Checker& check, desktop::Application& application);

// Imports a text document, staged under `folder`, into the project that check_projects left,
// searches it from the projects view and expects the passage listed with its verified label.
void check_project_document_search(Checker& check, desktop::Application& application,
                                   const std::filesystem::path& folder);

// Indexes a file written under `folder` for the chat `session` as a verified artifact, then opens
// the files view and expects it listed as verified.
void check_artifacts(Checker& check, desktop::Application& application,
                     const std::filesystem::path& folder, const std::string& session);

}  // namespace vask::window_check
