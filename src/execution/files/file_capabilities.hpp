// The six file capabilities, registered with their executors and read-back verifiers:
// "files.read", "files.list", "files.write", "files.move", "files.trash" and
// "files.delete_permanently". Calls come from the resolvers of file_resolver.hpp.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "execution/direct/direct_execution.hpp"
#include "execution/files/paths/home_folders.hpp"

namespace vask::execution::files {

struct FileCapabilitySettings {
  // The home the executors act in; nothing: every call fails with kFilesHomeUnavailable.
  std::optional<HomeFolders> folders;
  // Test seam: the write calls it at "before_rename" and "after_rename".
  std::function<void(std::string_view stage)> stage_hook;
};

// Registers the six capabilities in the order above, each with executor "<id>.native.v1" (the
// trash: "files.trash.native.macos.v1") and verifier "<id>.postcondition.v1".
// Executors reach every entry from a descriptor of the canonical home without following links
// and refuse an entry whose identity changed since resolution (kFilesTargetChanged). Verifiers
// read back: read and list check their result against the arguments; write, the written file's
// digest; move, the source gone and its inode at the destination; trash, the source gone, the
// entry and its .trashinfo in the trash; delete, the entry gone. An unknown outcome of a
// mutation is reconciled by the same checks. Errors: the registry's first refusal.
direct::DirectStatus register_file_capabilities(direct::DirectExecution& registry,
                                                FileCapabilitySettings settings);

// As above, in the home and application folders of this process.
direct::DirectStatus register_file_capabilities(direct::DirectExecution& registry);

}  // namespace vask::execution::files
