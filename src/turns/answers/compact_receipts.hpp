// Compact views of native receipts for the answer contract: the receipt's identity and outcome,
// and only the head of bulky native results (folder listings, application lists, command output)
// with counts of what was left out. None of these fails or changes the receipt.
#pragma once

#include <optional>

#include "execution/receipts/native_receipt.hpp"
#include "foundation/json.hpp"

namespace vask::turns::answers {

using execution::receipts::NativeReceipt;

// `files.list`: the first 12 entries with the verified, projected and omitted counts.
foundation::Json compact_file_list_receipt_for_model(const NativeReceipt& receipt);

// `app.macos.list`: the first 256 applications, names and bundle identifiers cut to 120 and 255
// characters.
foundation::Json compact_macos_app_list_receipt_for_model(const NativeReceipt& receipt);

// `system.registered_tool.run`: for "system.ls" the first 12 non-blank lines of 120 characters;
// for other commands standard output and error cut to 2000 characters each.
foundation::Json compact_registered_tool_receipt_for_model(const NativeReceipt& receipt);

// The view the answer contract lists for `receipt`: nothing for web retrieval and research (their
// evidence reaches the model elsewhere), a compact view for the three capabilities above, else
// the receipt's full JSON form. A full form over kEvidenceByteBudget bytes becomes the compact
// envelope with the bounded native result (bounded_model_result).
std::optional<foundation::Json> receipt_view_for_model(const NativeReceipt& receipt);

}  // namespace vask::turns::answers
