// The file family: the file tools' own requests (paths already bound by the turn path, or as a
// workflow step wrote them) go to the file resolvers, which confine every path to home and bind
// the entry found there.
#pragma once

#include <memory>
#include <optional>

#include "execution/files/paths/home_folders.hpp"
#include "turns/tool_proposals/capability_family_resolution.hpp"

namespace vask::turns::tool_proposals {

// The family over the home and application folders of `folders`, or of this process when
// nothing is given. Errors, in order: ResolutionFailed for a refused effect context;
// InvalidArguments for arguments that do not read as the capability's request; ResolutionFailed
// for any refusal of the file resolver.
std::shared_ptr<CapabilityFamilyResolver> file_family(
    std::optional<execution::files::HomeFolders> folders);

}  // namespace vask::turns::tool_proposals
