// The response-stream form of a cloud completion: the provider's text deltas feed an answer
// envelope's decoder, and only the answer text it decodes reaches the caller.
#pragma once

#include <string_view>

#include "cloud_transport/cloud_transport_error.hpp"
#include "cloud_transport/completion_request.hpp"
#include "cloud_transport/provider_stream.hpp"
#include "cloud_transport/streaming_completion.hpp"
#include "provider_catalog/cloud_provider_descriptor.hpp"
#include "turns/answers/direct_response_stream.hpp"

namespace vask::cloud_transport {

// As the sink form, except that each text delta is pushed into `stream` and `answer_sink` gets
// each non-empty piece of the decoded "finalResponse" text that the push yields, in order, on
// this thread. The receipt's text is still the whole envelope.
TransportResult<ProviderCompletionReceipt> complete_provider_turn_streaming_with_descriptor(
    const provider_catalog::CloudProviderDescriptor& descriptor, std::string_view model_id,
    std::string_view api_key, const ProviderCompletionRequest& request,
    turns::answers::DirectResponseJsonStream& stream, const TextDeltaSink& answer_sink,
    const CompletionControls& controls = {});

}  // namespace vask::cloud_transport
