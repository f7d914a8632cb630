#include "turns/tool_proposals/file_family_resolution.hpp"

#include <utility>

#include "execution/files/file_effect_context.hpp"
#include "execution/files/file_requests.hpp"
#include "execution/files/file_resolver.hpp"
#include "turns/tool_proposals/typed_arguments.hpp"

namespace vask::turns::tool_proposals {
namespace {

namespace files = execution::files;
namespace resolver = execution::files::resolver;

class FileFamily final : public CapabilityFamilyResolver {
 public:
  explicit FileFamily(std::optional<files::HomeFolders> folders) : folders_(std::move(folders)) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    auto effect_context = resolver::FileEffectContext::create(
        context.turn_id, context.proposed_action_id, context.idempotency_key);
    if (!effect_context) return std::unexpected(ToolProposalError::resolution_failed());
    const std::string& id = proposal.capability_id;
    if (id == files::kFilesReadCapabilityId) {
      return run<files::FileReadRequest>(*effect_context, proposal.arguments,
                                         [](auto&&... a) { return resolver::resolve_file_read(a...); });
    }
    if (id == files::kFilesListCapabilityId) {
      return run<files::FileListRequest>(*effect_context, proposal.arguments,
                                         [](auto&&... a) { return resolver::resolve_file_list(a...); });
    }
    if (id == files::kFilesWriteCapabilityId) {
      return run<files::FileWriteRequest>(
          *effect_context, proposal.arguments,
          [](auto&&... a) { return resolver::resolve_file_write(a...); });
    }
    if (id == files::kFilesMoveCapabilityId) {
      return run<files::FileMoveRequest>(*effect_context, proposal.arguments,
                                         [](auto&&... a) { return resolver::resolve_file_move(a...); });
    }
    if (id == files::kFilesTrashCapabilityId) {
      return run<files::FileTrashRequest>(
          *effect_context, proposal.arguments,
          [](auto&&... a) { return resolver::resolve_file_trash(a...); });
    }
    return run<files::FileDeletePermanentlyRequest>(
        *effect_context, proposal.arguments,
        [](auto&&... a) { return resolver::resolve_file_delete_permanently(a...); });
  }

 private:
  template <class Request, class Resolve>
  ToolProposalResult<ResolvedToolProposal> run(const resolver::FileEffectContext& context,
                                               const foundation::Json& arguments,
                                               Resolve&& resolve) {
    auto request = from_arguments<Request>(arguments);
    if (!request) return std::unexpected(request.error());
    auto resolved = folders_ ? resolve(context, *request, *folders_) : resolve(context, *request);
    if (!resolved) return std::unexpected(ToolProposalError::resolution_failed());
    return ResolvedToolProposal{std::move(resolved->arguments), std::move(resolved->effect)};
  }

  std::optional<files::HomeFolders> folders_;
};

}  // namespace

std::shared_ptr<CapabilityFamilyResolver> file_family(
    std::optional<execution::files::HomeFolders> folders) {
  return std::make_shared<FileFamily>(std::move(folders));
}

}  // namespace vask::turns::tool_proposals
