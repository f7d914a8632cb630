// The commands with which the main window attaches files to a chat before sending a turn:
// choose_chat_attachments (the native picker), import_chat_attachments (paths dropped on the
// window) and remove_chat_attachment (an attachment not sent yet). Each takes the managed
// DataStore ("store") and its `request`; the picker command also the managed NativeDialogs
// ("dialogs"). Store lookups run in the command's task; the picker and the staging of a batch on
// the blocking pool. Every failure rejects with an AttachmentProductError's JSON object.
#pragma once

#include <array>
#include <string_view>

#include "desktop/command_table.hpp"
#include "foundation/error.hpp"

namespace vask::attachments::commands {

inline constexpr std::array<std::string_view, 3> kAttachmentCommandNames = {
    "choose_chat_attachments", "import_chat_attachments", "remove_chat_attachment"};

// Unbound attachments a chat may hold; also the files of one dropped batch.
inline constexpr std::size_t kMaxUnboundAttachments = 5;

// Adds the commands of kAttachmentCommandNames:
// - choose_chat_attachments and import_chat_attachments answer the ChatAttachmentRecords stored
//   for the request's operation in the chat; a repeated operation is answered from the store
//   without opening the picker or reading a file; a cancelled picker answers [];
// - remove_chat_attachment deletes an unbound attachment's row and private copy and answers null.
// Errors: the table's "command_exists".
foundation::Status register_attachment_commands(desktop::CommandTable& commands);

}  // namespace vask::attachments::commands
