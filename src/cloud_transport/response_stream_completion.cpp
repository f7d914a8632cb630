#include "cloud_transport/response_stream_completion.hpp"

#include <optional>
#include <string>

namespace vask::cloud_transport {

TransportResult<ProviderCompletionReceipt> complete_provider_turn_streaming_with_descriptor(
    const provider_catalog::CloudProviderDescriptor& descriptor, std::string_view model_id,
    std::string_view api_key, const ProviderCompletionRequest& request,
    turns::answers::DirectResponseJsonStream& stream, const TextDeltaSink& answer_sink,
    const CompletionControls& controls) {
  const TextDeltaSink decoding_sink = [&stream, &answer_sink](std::string_view delta) {
    std::optional<std::string> piece = stream.push(delta);
    if (piece && !piece->empty() && answer_sink) answer_sink(*piece);
  };
  return complete_provider_turn_streaming_with_descriptor(descriptor, model_id, api_key, request,
                                                          decoding_sink, controls);
}

}  // namespace vask::cloud_transport
