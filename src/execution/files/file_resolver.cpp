#include "execution/files/file_resolver.hpp"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "execution/files/internal/file_identity.hpp"
#include "execution/files/paths/home_confinement.hpp"
#include "execution/files/paths/sensitive_paths.hpp"
#include "foundation/digest.hpp"
#include "foundation/unicode_text.hpp"
#include "platform/paths.hpp"

namespace vask::execution::files::resolver {
namespace {

namespace fs = std::filesystem;
using foundation::Json;

constexpr bool kLenient = false;
constexpr bool kStrict = true;

// The existing entry at `path`, examined without following a final link.
FileResult<struct stat> status_of(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    return file_error(kFilesPathNotFound, "nothing exists at the file path");
  }
  return status;
}

// The entry of a confined path that must exist and be of one of `kinds`.
FileResult<struct stat> existing_entry(const ConfinedPath& confined,
                                       std::initializer_list<std::string_view> kinds,
                                       std::string_view wanted) {
  if (!confined.exists) return file_error(kFilesPathNotFound, "nothing exists at the file path");
  FileResult<struct stat> status = status_of(confined.canonical);
  if (!status) return status;
  for (std::string_view kind : kinds) {
    if (entry_kind(*status) == kind) return status;
  }
  return file_error(kFilesPathWrongKind, "the file path does not name " + std::string(wanted));
}

FileStatus within_limit(std::uint64_t value, std::uint64_t max, std::string_view what) {
  if (value == 0 || value > max) {
    return file_error(kFilesRequestInvalid,
                      std::string(what) + " must be between 1 and " + std::to_string(max));
  }
  return {};
}

effects::CanonicalResource local_file(const fs::path& path,
                                      std::optional<std::string> content_digest = std::nullopt) {
  return {std::string(kLocalFileResource), path.string(), std::move(content_digest)};
}

FileResult<ResolvedFileCall> file_call(const FileEffectContext& context,
                                       std::string_view capability_id, std::string_view operation,
                                       Json value,
                                       std::vector<effects::CanonicalResource> resources,
                                       effects::Reversibility reversibility) {
  auto arguments =
      arguments::ResolvedExecutionArguments::create(capability_id, operation, std::move(value));
  if (!arguments) {
    return file_error(kFilesRequestInvalid,
                      "the file call could not be bound: " + arguments.error().message());
  }
  auto digest = arguments->digest();
  if (!digest) {
    return file_error(kFilesRequestInvalid,
                      "the file call could not be bound: " + digest.error().message());
  }
  effects::EffectDescriptorV0 effect;
  effect.operation = std::string(operation);
  effect.capability_id = std::string(capability_id);
  effect.canonical_resources = std::move(resources);
  effect.data_classes = {std::string(kLocalFileResource)};
  effect.object_count = 1;
  effect.blast_radius = 1;
  effect.reversibility = reversibility;
  effect.externality = effects::Externality::local_only;
  effect.privilege_level = effects::PrivilegeLevel::standard;
  effect.executable_code = false;
  effect.origin_turn_id = context.origin_turn_id();
  effect.proposed_action_id = context.proposed_action_id();
  effect.resolved_argument_digest = std::move(*digest);
  effect.idempotency_key = context.idempotency_key();
  return ResolvedFileCall{std::move(*arguments), std::move(effect)};
}

Json identity_value(const struct stat& status) {
  return foundation::write_json_value(identity_of(status));
}

template <class Request, class Resolve>
FileResult<ResolvedFileCall> with_process_folders(const FileEffectContext& context,
                                                  const Request& request, Resolve resolve) {
  FileResult<HomeFolders> folders =
      HomeFolders::resolve(platform::Environment::from_process());
  if (!folders) return std::unexpected(folders.error());
  return resolve(context, request, *folders);
}

}  // namespace

FileResult<ResolvedFileCall> resolve_file_read(const FileEffectContext& context,
                                               const FileReadRequest& request,
                                               const HomeFolders& folders) {
  if (FileStatus ok = within_limit(request.max_bytes, kMaxFileReadBytes, "maxBytes"); !ok) {
    return std::unexpected(ok.error());
  }
  FileResult<ConfinedPath> confined = confine_path_to_home(request.path, folders, kLenient);
  if (!confined) return std::unexpected(confined.error());
  FileResult<struct stat> status = existing_entry(*confined, {kKindFile}, "a file");
  if (!status) return std::unexpected(status.error());

  Json value = Json::object();
  value["path"] = confined->canonical.string();
  value["maxBytes"] = request.max_bytes;
  value["target"] = identity_value(*status);
  return file_call(context, kFilesReadCapabilityId, kReadFileOperation, std::move(value),
                   {local_file(confined->canonical)}, effects::Reversibility::no_mutation);
}

FileResult<ResolvedFileCall> resolve_file_list(const FileEffectContext& context,
                                               const FileListRequest& request,
                                               const HomeFolders& folders) {
  if (FileStatus ok = within_limit(request.max_entries, kMaxFileListEntries, "maxEntries"); !ok) {
    return std::unexpected(ok.error());
  }
  FileResult<ConfinedPath> confined = confine_path_to_home(request.path, folders, kLenient);
  if (!confined) return std::unexpected(confined.error());
  FileResult<struct stat> status = existing_entry(*confined, {kKindFolder}, "a folder");
  if (!status) return std::unexpected(status.error());

  Json value = Json::object();
  value["path"] = confined->canonical.string();
  value["maxEntries"] = request.max_entries;
  value["target"] = identity_value(*status);
  return file_call(context, kFilesListCapabilityId, kListFolderOperation, std::move(value),
                   {local_file(confined->canonical)}, effects::Reversibility::no_mutation);
}

FileResult<ResolvedFileCall> resolve_file_write(const FileEffectContext& context,
                                                const FileWriteRequest& request,
                                                const HomeFolders& folders) {
  if (request.content.size() > kMaxFileWriteContentBytes) {
    return file_error(kFilesRequestInvalid, "the content must be at most 16 MiB");
  }
  if (!foundation::is_valid_utf8(request.content)) {
    return file_error(kFilesRequestInvalid, "the content must be UTF-8 text");
  }
  FileResult<ConfinedPath> confined =
      confine_path_to_home(request.path, folders, kStrict, FinalLink::kept);
  if (!confined) return std::unexpected(confined.error());

  Json replaces = nullptr;
  if (confined->exists) {
    FileResult<struct stat> status = existing_entry(*confined, {kKindFile}, "a file");
    if (!status) return std::unexpected(status.error());
    replaces = identity_value(*status);
  }
  const bool replacing = !replaces.is_null();
  std::string digest = foundation::sha256_hex(request.content);

  Json value = Json::object();
  value["path"] = confined->canonical.string();
  value["content"] = request.content;
  value["contentSha256"] = digest;
  value["replaces"] = std::move(replaces);
  return file_call(context, kFilesWriteCapabilityId, kWriteFileOperation, std::move(value),
                   {local_file(confined->canonical, std::move(digest))},
                   replacing ? effects::Reversibility::irreversible
                             : effects::Reversibility::reversible);
}

FileResult<ResolvedFileCall> resolve_file_move(const FileEffectContext& context,
                                               const FileMoveRequest& request,
                                               const HomeFolders& folders) {
  FileResult<ConfinedPath> source =
      confine_path_to_home(request.source_path, folders, kStrict, FinalLink::kept);
  if (!source) return std::unexpected(source.error());
  FileResult<struct stat> status =
      existing_entry(*source, {kKindFile, kKindFolder, kKindLink}, "a file, folder or link");
  if (!status) return std::unexpected(status.error());
  FileResult<ConfinedPath> destination =
      confine_path_to_home(request.destination_path, folders, kStrict, FinalLink::kept);
  if (!destination) return std::unexpected(destination.error());
  if (destination->exists) {
    return file_error(kFilesDestinationExists, "something already exists at the destination");
  }
  if (path_is_within(destination->canonical, source->canonical)) {
    return file_error(kFilesRequestInvalid, "a folder cannot be moved into itself");
  }

  Json value = Json::object();
  value["sourcePath"] = source->canonical.string();
  value["destinationPath"] = destination->canonical.string();
  value["source"] = identity_value(*status);
  return file_call(context, kFilesMoveCapabilityId, kMoveFileOperation, std::move(value),
                   {local_file(source->canonical), local_file(destination->canonical)},
                   effects::Reversibility::reversible);
}

namespace {

// The entry a trash or delete call removes from its place.
FileResult<Json> removal_value(std::string_view requested, const HomeFolders& folders,
                               fs::path& canonical) {
  FileResult<ConfinedPath> confined =
      confine_path_to_home(requested, folders, kStrict, FinalLink::kept);
  if (!confined) return std::unexpected(confined.error());
  FileResult<struct stat> status =
      existing_entry(*confined, {kKindFile, kKindFolder, kKindLink}, "a file, folder or link");
  if (!status) return std::unexpected(status.error());
  canonical = confined->canonical;
  Json value = Json::object();
  value["path"] = canonical.string();
  value["target"] = identity_value(*status);
  return value;
}

}  // namespace

FileResult<ResolvedFileCall> resolve_file_trash(const FileEffectContext& context,
                                                const FileTrashRequest& request,
                                                const HomeFolders& folders) {
  fs::path canonical;
  FileResult<Json> value = removal_value(request.path, folders, canonical);
  if (!value) return std::unexpected(value.error());
  return file_call(context, kFilesTrashCapabilityId, kTrashFileOperation, std::move(*value),
                   {local_file(canonical)}, effects::Reversibility::reversible);
}

FileResult<ResolvedFileCall> resolve_file_delete_permanently(
    const FileEffectContext& context, const FileDeletePermanentlyRequest& request,
    const HomeFolders& folders) {
  fs::path canonical;
  FileResult<Json> value = removal_value(request.path, folders, canonical);
  if (!value) return std::unexpected(value.error());
  return file_call(context, kFilesDeletePermanentlyCapabilityId, kDeleteFilePermanentlyOperation,
                   std::move(*value), {local_file(canonical)},
                   effects::Reversibility::irreversible);
}

FileResult<ResolvedFileCall> resolve_file_read(const FileEffectContext& context,
                                               const FileReadRequest& request) {
  return with_process_folders(context, request, [](auto&... a) { return resolve_file_read(a...); });
}
FileResult<ResolvedFileCall> resolve_file_list(const FileEffectContext& context,
                                               const FileListRequest& request) {
  return with_process_folders(context, request, [](auto&... a) { return resolve_file_list(a...); });
}
FileResult<ResolvedFileCall> resolve_file_write(const FileEffectContext& context,
                                                const FileWriteRequest& request) {
  return with_process_folders(context, request,
                              [](auto&... a) { return resolve_file_write(a...); });
}
FileResult<ResolvedFileCall> resolve_file_move(const FileEffectContext& context,
                                               const FileMoveRequest& request) {
  return with_process_folders(context, request, [](auto&... a) { return resolve_file_move(a...); });
}
FileResult<ResolvedFileCall> resolve_file_trash(const FileEffectContext& context,
                                                const FileTrashRequest& request) {
  return with_process_folders(context, request,
                              [](auto&... a) { return resolve_file_trash(a...); });
}
FileResult<ResolvedFileCall> resolve_file_delete_permanently(
    const FileEffectContext& context, const FileDeletePermanentlyRequest& request) {
  return with_process_folders(context, request, [](auto&... a) {
    return resolve_file_delete_permanently(a...);
  });
}

}  // namespace vask::execution::files::resolver
