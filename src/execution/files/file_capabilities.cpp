#include "execution/files/file_capabilities.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "execution/direct/native_descriptor.hpp"
#include "execution/files/file_resolver.hpp"
#include "execution/files/internal/file_operations.hpp"
#include "execution/files/internal/file_verifiers.hpp"
#include "execution/postconditions/postcondition_verifier.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_semantics.hpp"
#include "platform/paths.hpp"

namespace vask::execution::files {
namespace {

using foundation::Json;

enum class FileCapability { read, list, write, move, trash, delete_permanently };

struct FileCapabilityRow {
  FileCapability capability;
  std::string_view capability_id;
  std::string_view operation;
  std::string_view executor_id;
  std::string_view router_description;
  std::string_view input_schema;
  std::string_view output_schema;
};

constexpr std::string_view kPathResultSchema =
    R"({"type":"object","properties":{"canonicalPath":{"type":"string"},)"
    R"("contentSha256":{"type":["string","null"]}},"required":["canonicalPath"]})";

// Registration order is this table's order.
constexpr auto kFileCapabilityRows = std::to_array<FileCapabilityRow>({
    {FileCapability::read, kFilesReadCapabilityId, kReadFileOperation, "files.read.native.v1",
     "Read a UTF-8 text file in the user's home folder.",
     R"({"type":"object","properties":{"path":{"type":"string"},)"
     R"("exactPath":{"type":"string"},"maxBytes":{"type":"integer","minimum":1,)"
     R"("maximum":16777216}},"additionalProperties":false})",
     R"({"type":"object","properties":{"canonicalPath":{"type":"string"},)"
     R"("text":{"type":"string"},"contentSha256":{"type":"string"},)"
     R"("byteCount":{"type":"integer"},"truncated":{"type":"boolean"}},)"
     R"("required":["canonicalPath","text","contentSha256","byteCount","truncated"]})"},
    {FileCapability::list, kFilesListCapabilityId, kListFolderOperation, "files.list.native.v1",
     "List the entries of a folder in the user's home folder.",
     R"({"type":"object","properties":{"path":{"type":"string"},)"
     R"("maxEntries":{"type":"integer","minimum":1,"maximum":10000}},)"
     R"("required":["path"],"additionalProperties":false})",
     R"({"type":"object","properties":{"canonicalPath":{"type":"string"},)"
     R"("entries":{"type":"array","items":{"type":"object","properties":{)"
     R"("name":{"type":"string"},"kind":{"type":"string"},"bytes":{"type":["integer","null"]}}}},)"
     R"("entryCount":{"type":"integer"},"truncated":{"type":"boolean"}},)"
     R"("required":["canonicalPath","entries","entryCount","truncated"]})"},
    {FileCapability::write, kFilesWriteCapabilityId, kWriteFileOperation, "files.write.native.v1",
     "Write a UTF-8 text file in the user's home folder, creating or replacing it.",
     R"({"type":"object","properties":{"path":{"type":"string"},"content":{"type":"string"}},)"
     R"("required":["path","content"],"additionalProperties":false})",
     kPathResultSchema},
    {FileCapability::move, kFilesMoveCapabilityId, kMoveFileOperation, "files.move.native.v1",
     "Move or rename a file or folder inside the user's home folder.",
     R"({"type":"object","properties":{"sourcePath":{"type":"string"},)"
     R"("destinationPath":{"type":"string"}},"required":["sourcePath","destinationPath"],)"
     R"("additionalProperties":false})",
     kPathResultSchema},
    {FileCapability::trash, kFilesTrashCapabilityId, kTrashFileOperation,
     "files.trash.native.macos.v1", "Move a file or folder in the user's home folder to the trash.",
     R"({"type":"object","properties":{"path":{"type":"string"}},"required":["path"],)"
     R"("additionalProperties":false})",
     kPathResultSchema},
    {FileCapability::delete_permanently, kFilesDeletePermanentlyCapabilityId,
     kDeleteFilePermanentlyOperation, "files.delete_permanently.native.v1",
     "Delete a file, a link or an empty folder in the user's home folder permanently.",
     R"({"type":"object","properties":{"path":{"type":"string"}},"required":["path"],)"
     R"("additionalProperties":false})",
     kPathResultSchema},
});

Json schema(std::string_view text) { return foundation::read_json(text).value(); }

routing::CapabilityDescriptor descriptor_for(const FileCapabilityRow& row) {
  return direct::native_capability_descriptor(row.capability_id, row.executor_id,
                                              row.router_description, schema(row.input_schema),
                                              schema(row.output_schema));
}

struct SharedSettings {
  std::optional<HomeFolders> folders;
  FileStageHook stage_hook;

  FileExecution<HomeDescriptor> home() const {
    if (!folders) return execution_failure(kFilesHomeUnavailable, "the home folder is unknown");
    return HomeDescriptor::open(*folders);
  }
};

class FileExecutor final : public direct::NativeExecutor {
 public:
  FileExecutor(const FileCapabilityRow& row, std::shared_ptr<const SharedSettings> settings)
      : row_(row), settings_(std::move(settings)) {}

  std::string executor_id() const override { return std::string(row_.executor_id); }

  std::expected<Json, direct::NativeExecutionFailure> execute(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments) const override {
    if (effect.capability_id != row_.capability_id || arguments.operation != row_.operation ||
        !arguments.value.is_object()) {
      return execution_failure(kFilesArgumentsInvalid,
                               "the file call does not belong to this capability");
    }
    FileExecution<HomeDescriptor> home = settings_->home();
    if (!home) return std::unexpected(home.error());
    switch (row_.capability) {
      case FileCapability::read:
        return read_file(*home, arguments.value);
      case FileCapability::list:
        return list_folder(*home, arguments.value);
      case FileCapability::write:
        return write_file(*home, arguments.value,
                          write_temporary_name(effect.resolved_argument_digest),
                          settings_->stage_hook);
      case FileCapability::move:
        return move_entry(*home, arguments.value);
      case FileCapability::trash:
        return trash_entry(*home, arguments.value);
      case FileCapability::delete_permanently:
        return delete_entry(*home, arguments.value);
    }
    return execution_failure(kFilesArgumentsInvalid, "the file capability is unknown");
  }

  // A read's receipt, which the effect journal keeps, holds no file text; the caller gets the
  // text from the result in memory.
  Json receipt_result(const Json& native_result) const override {
    if (row_.capability == FileCapability::read) return read_receipt_result(native_result);
    return native_result;
  }

  // A read's receipt cannot give its text back, so a replay reads the file again and must find
  // what the receipt recorded.
  std::expected<std::optional<Json>, direct::NativeExecutionFailure> replay_verified(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments,
      const receipts::NativeReceipt& receipt) const override {
    if (row_.capability != FileCapability::read) {
      return NativeExecutor::replay_verified(effect, arguments, receipt);
    }
    FileExecution<HomeDescriptor> home = settings_->home();
    if (!home) return std::unexpected(home.error());
    FileExecution<Json> read = replay_read(*home, arguments.value, receipt.native_result);
    if (!read) return std::unexpected(read.error());
    return std::move(*read);
  }

  // Reads and listings change nothing and are left for review; a mutation is looked for on disk.
  direct::ReconciliationOutcome reconcile_unknown(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments,
      const receipts::NativeReceipt&) const override {
    FileExecution<HomeDescriptor> home = settings_->home();
    if (!home) return direct::ReconciliationError{home.error()};
    const Json& value = arguments.value;
    switch (row_.capability) {
      case FileCapability::read:
      case FileCapability::list:
        return direct::ReconciliationUnsupported{};
      case FileCapability::write:
        return reconcile_write(*home, effect, value);
      case FileCapability::move: {
        FileObservation moved = observe_move(*home, value);
        if (moved.verified) return direct::ReconciliationOccurred{std::move(moved.observed)};
        return absent_or_unknown(bound_entry_in_place(*home, value, "sourcePath", "source"));
      }
      case FileCapability::trash: {
        if (bound_entry_in_place(*home, value, "path", "target")) return not_occurred();
        const Json places = find_trashed(*home, value);
        FileObservation trashed = observe_trash(*home, value, places);
        if (trashed.verified) return direct::ReconciliationOccurred{std::move(trashed.observed)};
        return absent_or_unknown(false);
      }
      case FileCapability::delete_permanently: {
        FileObservation deleted = observe_delete(*home, value);
        if (deleted.verified) return direct::ReconciliationOccurred{std::move(deleted.observed)};
        return not_occurred();
      }
    }
    return direct::ReconciliationUnsupported{};
  }

 private:
  static direct::ReconciliationOutcome not_occurred() {
    return direct::ReconciliationFailed{direct::NativeExecutionFailure{
        "files_effect_not_applied", "the file call did not take effect", false}};
  }

  static direct::ReconciliationOutcome absent_or_unknown(bool source_in_place) {
    if (source_in_place) return not_occurred();
    return direct::ReconciliationFailed{direct::NativeExecutionFailure{
        "files_effect_unknown", "the file call's outcome could not be found on disk", true}};
  }

  // The written digest decides; a temporary file the dead process left behind is removed.
  static direct::ReconciliationOutcome reconcile_write(const HomeDescriptor& home,
                                                       const effects::EffectDescriptorV0& effect,
                                                       const Json& value) {
    FileObservation written = observe_write(home, value);
    if (written.verified) return direct::ReconciliationOccurred{std::move(written.observed)};
    if (FileExecution<std::string> path = text_member(value, "path")) {
      if (FileExecution<EntryHandle> entry = home.entry(*path, true)) {
        const std::string temporary = write_temporary_name(effect.resolved_argument_digest);
        ::unlinkat(entry->folder.get(), temporary.c_str(), 0);
      }
    }
    return not_occurred();
  }

  const FileCapabilityRow& row_;
  std::shared_ptr<const SharedSettings> settings_;
};

// What a read or a listing returned must agree with its arguments.
FileObservation check_read(const Json& arguments, const Json& result) {
  FileObservation observation;
  const bool path_matches = result.is_object() && result.value("canonicalPath", Json()) ==
                                                      arguments.value("path", Json());
  bool digest_matches = false;
  if (path_matches && result["text"].is_string() && result["contentSha256"].is_string() &&
      arguments["maxBytes"].is_number_unsigned()) {
    const std::string& text = result["text"].get_ref<const std::string&>();
    digest_matches = foundation::sha256_hex(text) == result["contentSha256"] &&
                     text.size() <= arguments["maxBytes"].get<std::uint64_t>();
  }
  observation.observed["pathMatches"] = path_matches;
  observation.observed["contentMatchesDigest"] = digest_matches;
  observation.verified = path_matches && digest_matches;
  return observation;
}

FileObservation check_list(const Json& arguments, const Json& result) {
  FileObservation observation;
  const bool path_matches = result.is_object() && result.value("canonicalPath", Json()) ==
                                                      arguments.value("path", Json());
  bool entries_valid = false;
  if (path_matches && result["entries"].is_array() && result["entryCount"].is_number_unsigned() &&
      arguments["maxEntries"].is_number_unsigned()) {
    const Json& entries = result["entries"];
    // Named, and by name without repeats.
    const bool named = std::all_of(entries.begin(), entries.end(), [](const Json& entry) {
      return entry.is_object() && entry.contains("name") && entry["name"].is_string();
    });
    const bool sorted = named && std::adjacent_find(entries.begin(), entries.end(),
                                                    [](const Json& a, const Json& b) {
                                                      return a["name"] >= b["name"];
                                                    }) == entries.end();
    const std::uint64_t entry_count = result["entryCount"].get<std::uint64_t>();
    entries_valid = sorted && entries.size() <= arguments["maxEntries"].get<std::uint64_t>() &&
                    entries.size() <= entry_count &&
                    result.value("truncated", Json()) == Json(entries.size() < entry_count);
  }
  observation.observed["pathMatches"] = path_matches;
  observation.observed["entriesValid"] = entries_valid;
  observation.verified = path_matches && entries_valid;
  return observation;
}

// The members a mutation's result must hold, and their values.
std::vector<std::pair<std::string_view, Json>> expected_members(FileCapability capability,
                                                                const Json& arguments) {
  switch (capability) {
    case FileCapability::write: {
      const Json content = arguments.value("content", Json());
      return {{"canonicalPath", arguments.value("path", Json())},
              {"contentSha256", arguments.value("contentSha256", Json())},
              {"byteCount", content.is_string()
                                ? Json(static_cast<std::uint64_t>(
                                      content.get_ref<const std::string&>().size()))
                                : Json()}};
    }
    case FileCapability::move:
      return {{"canonicalPath", arguments.value("sourcePath", Json())},
              {"destinationPath", arguments.value("destinationPath", Json())},
              {"sourceGone", true},
              {"destinationHoldsSource", true}};
    case FileCapability::trash:
      return {{"canonicalPath", arguments.value("path", Json())},
              {"sourceGone", true},
              {"trashHoldsSource", true},
              {"trashInfoPresent", true}};
    case FileCapability::delete_permanently:
      return {{"canonicalPath", arguments.value("path", Json())}, {"gone", true}};
    case FileCapability::read:
    case FileCapability::list:
      break;
  }
  return {};
}

// Whether a trash result names an entry of a trash's "files" folder and its own .trashinfo file
// in the "info" folder beside it.
bool trash_places_agree(const Json& result) {
  const Json trash_path = result.value("trashPath", Json());
  const Json info_path = result.value("trashInfoPath", Json());
  if (!trash_path.is_string() || !info_path.is_string()) return false;
  const std::filesystem::path entry(trash_path.get<std::string>());
  if (!entry.is_absolute() || !entry.has_filename() || entry.parent_path().filename() != "files") {
    return false;
  }
  const std::filesystem::path info = entry.parent_path().parent_path() / "info" /
                                     (entry.filename().string() + ".trashinfo");
  return info_path.get<std::string>() == info.string();
}

FileObservation check_mutation(FileCapability capability, const Json& arguments,
                               const Json& result) {
  FileObservation observation;
  observation.verified = result.is_object();
  if (capability == FileCapability::trash) {
    const bool places_agree = observation.verified && trash_places_agree(result);
    observation.observed["trashPlacesAgree"] = places_agree;
    observation.verified = places_agree;
  }
  for (auto& [key, expected] : expected_members(capability, arguments)) {
    const Json found = result.is_object() ? result.value(std::string(key), Json()) : Json();
    observation.verified = observation.verified && !expected.is_null() &&
                           foundation::json_equal(found, expected);
    observation.observed[std::string(key)] = found;
  }
  return observation;
}

// Judges a result by its arguments alone: the executors read their effect back from disk and
// report it, so the verdict is the same when a receipt is replayed later.
class FileVerifier final : public postconditions::PostconditionVerifier {
 public:
  explicit FileVerifier(const FileCapabilityRow& row)
      : row_(row), id_(std::string(row.capability_id) + ".postcondition.v1") {}

  std::string_view verifier_id() const override { return id_; }

  postconditions::PostconditionResult<postconditions::PostconditionEvidence> verify(
      const effects::EffectDescriptorV0&, const arguments::ResolvedExecutionArguments& arguments,
      const Json& native_result) const override {
    FileObservation observation;
    if (row_.capability == FileCapability::read) {
      observation = check_read(arguments.value, native_result);
    } else if (row_.capability == FileCapability::list) {
      observation = check_list(arguments.value, native_result);
    } else {
      observation = check_mutation(row_.capability, arguments.value, native_result);
    }
    return postconditions::PostconditionEvidence{id_, observation.verified,
                                                 std::move(observation.observed)};
  }

 private:
  const FileCapabilityRow& row_;
  std::string id_;
};

}  // namespace

std::shared_ptr<const postconditions::PostconditionVerifier> file_postcondition_verifier(
    std::string_view capability_id) {
  for (const FileCapabilityRow& row : kFileCapabilityRows) {
    if (row.capability_id == capability_id) return std::make_shared<FileVerifier>(row);
  }
  return nullptr;
}

direct::DirectStatus register_file_capabilities(direct::DirectExecution& registry,
                                                FileCapabilitySettings settings) {
  auto shared = std::make_shared<const SharedSettings>(
      SharedSettings{std::move(settings.folders), std::move(settings.stage_hook)});
  for (const FileCapabilityRow& row : kFileCapabilityRows) {
    auto registered = registry.register_capability(descriptor_for(row),
                                                   std::make_shared<FileExecutor>(row, shared),
                                                   file_postcondition_verifier(row.capability_id));
    if (!registered) return registered;
  }
  return {};
}

direct::DirectStatus register_file_capabilities(direct::DirectExecution& registry) {
  FileCapabilitySettings settings;
  if (FileResult<HomeFolders> folders =
          HomeFolders::resolve(platform::Environment::from_process())) {
    settings.folders = std::move(*folders);
  }
  return register_file_capabilities(registry, std::move(settings));
}

}  // namespace vask::execution::files
