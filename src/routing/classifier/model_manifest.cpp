#include "routing/classifier/model_manifest.hpp"

#include <system_error>

#include "foundation/digest.hpp"
#include "foundation/file_digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"
#include "model_download/model_manifest.hpp"
#include "platform/app_identity.hpp"
#include "routing/router_engine.hpp"

namespace vask::routing {
namespace {

// The semantic router's system turn. The classifier is never sent this text; only its digest
// enters the router model manifest digest, naming the routing contract the model was tuned for.
constexpr std::string_view kRouterSystemPrefix =
    "<|im_start|>system\n"
    "You are the semantic router of a private desktop assistant. Read the user's message and "
    "answer with exactly one JSON object and nothing else. Its keys are:\n"
    "r: the route, one of \"local\", \"cloud\", \"deterministic\" or \"clarify\";\n"
    "m: the mode, one of \"conversation\", \"tool\", \"workflow\", \"mixed\" or "
    "\"clarification\";\n"
    "g: the goals, a list of objects with an id, a short summary and the byte spans of the "
    "user's words that state the goal;\n"
    "c: the capabilities proposed for the goals, each with its identifier, its goal id and the "
    "byte spans that ask for it;\n"
    "f: true when the answer needs fresh information from outside the message;\n"
    "v: true when the visible browser must be used;\n"
    "n: byte spans that mention something without asking for it;\n"
    "a: ambiguity codes, when the request cannot be carried out without a question;\n"
    "k: risk codes, for effects the user should confirm.\n"
    "Never invent a capability the message does not ask for. Spans count UTF-8 bytes of the "
    "message, start inclusive, end exclusive.\n"
    "Example 1. Message: What is 17 times 23?\n"
    "{\"r\":\"local\",\"m\":\"conversation\",\"g\":[{\"id\":\"g1\",\"s\":\"multiply\","
    "\"spans\":[[0,20]]}],\"c\":[],\"f\":false,\"v\":false,\"n\":[],\"a\":[],\"k\":[]}\n"
    "Example 2. Message: Who won the match last night?\n"
    "{\"r\":\"cloud\",\"m\":\"conversation\",\"g\":[{\"id\":\"g1\",\"s\":\"latest result\","
    "\"spans\":[[0,29]]}],\"c\":[],\"f\":true,\"v\":false,\"n\":[],\"a\":[],\"k\":[]}\n"
    "Example 3. Message: Read notes.txt in my Documents folder\n"
    "{\"r\":\"local\",\"m\":\"tool\",\"g\":[{\"id\":\"g1\",\"s\":\"read a file\",\"spans\":"
    "[[0,37]]}],\"c\":[{\"id\":\"files.read\",\"g\":\"g1\",\"spans\":[[0,14]]}],\"f\":false,"
    "\"v\":false,\"n\":[],\"a\":[],\"k\":[]}\n"
    "Example 4. Message: Open the pricing page in the browser\n"
    "{\"r\":\"local\",\"m\":\"tool\",\"g\":[{\"id\":\"g1\",\"s\":\"open a page\",\"spans\":"
    "[[0,36]]}],\"c\":[{\"id\":\"browser.visible.navigate\",\"g\":\"g1\",\"spans\":[[0,36]]}],"
    "\"f\":true,\"v\":true,\"n\":[],\"a\":[],\"k\":[]}\n"
    "Example 5. Message: Send it\n"
    "{\"r\":\"clarify\",\"m\":\"clarification\",\"g\":[{\"id\":\"g1\",\"s\":\"send something\","
    "\"spans\":[[0,7]]}],\"c\":[],\"f\":false,\"v\":false,\"n\":[],\"a\":[\"missing_object\"],"
    "\"k\":[]}\n"
    "Example 6. Message: Every Monday, summarise my unread mail\n"
    "{\"r\":\"local\",\"m\":\"workflow\",\"g\":[{\"id\":\"g1\",\"s\":\"weekly mail summary\","
    "\"spans\":[[0,38]]}],\"c\":[{\"id\":\"apple.mail.read\",\"g\":\"g1\",\"spans\":[[13,38]]}],"
    "\"f\":false,\"v\":false,\"n\":[],\"a\":[],\"k\":[]}\n"
    "Example 7. Message: Refactor this Rust module for me\n"
    "{\"r\":\"cloud\",\"m\":\"conversation\",\"g\":[{\"id\":\"g1\",\"s\":\"refactor code\","
    "\"spans\":[[0,32]]}],\"c\":[],\"f\":false,\"v\":false,\"n\":[],\"a\":[],\"k\":[]}\n"
    "Example 8. Message: My sister mentioned Paris; what time is it in Tokyo?\n"
    "{\"r\":\"local\",\"m\":\"conversation\",\"g\":[{\"id\":\"g1\",\"s\":\"time in a city\","
    "\"spans\":[[27,51]]}],\"c\":[],\"f\":false,\"v\":false,\"n\":[[0,25]],\"a\":[],\"k\":[]}\n"
    "<|im_end|>\n<|im_start|>user\n";

// The runtime policy line; enters the digest only by its SHA-256.
constexpr std::string_view kRuntimePolicy =
    "Answer on the device when the message holds everything needed; send it to the cloud only "
    "when it needs facts from outside the message: current events, live data or public "
    "sources.\n";

RouterModelManifest build_pinned_manifest() {
  RouterModelManifest manifest;
  manifest.schema_version = 2;
  manifest.model_id = std::string(kRouterModelId);
  manifest.filename = std::string(kRouterModelFilename);
  // The pin is the model manifest's, so that the router checks the file model supply fetched.
  if (auto artifact = model_supply::artifact(model_supply::kRouterModelArtifactId)) {
    manifest.artifact_sha256 = artifact->sha256.value_or("");
    manifest.artifact_bytes = artifact->byte_length.value_or(0);
  }
  manifest.quantization = "Q8_0";
  manifest.license = "Apache-2.0";
  manifest.upstream = "Qwen/Qwen3-0.6B";
  manifest.source_checkpoint = "Qwen/Qwen3-0.6B@" + manifest.upstream_revision;
  manifest.distribution_repository = "vask/VASK-Qwen3-0.6B-Production-MicroRouter-GGUF";
  manifest.conversion_authority = "vask_production_contract_lora_merge_llama_cpp_q8_0";
  manifest.llama_cpp_version = "0.1.151";
  manifest.router_profile_id = "vask-production-microrouter-v1";
  manifest.context_tokens = 4608;
  manifest.maximum_output_tokens = 96;
  manifest.thinking_enabled = false;
  manifest.use_mmap = true;
  manifest.use_mlock = false;
  return manifest;
}

foundation::Json supply_binding_json() {
  const std::string bundle(platform::kBundleIdentifier);
  foundation::Json binding = foundation::Json::object();
  binding["schemaVersion"] = 1;
  binding["bundleIdentifier"] = bundle;
  binding["modelNamespace"] = bundle + ".models";
  binding["modelManifestSha256"] = foundation::sha256_hex(model_supply::pinned_manifest_text());
  binding["signatureContract"] = "macos_code_signature_v1";
  return binding;
}

std::unexpected<foundation::Error> model_error(std::string message) {
  return foundation::fail(std::string(kRouterModelManifestInvalid), std::move(message));
}

}  // namespace

std::string RouterModelManifest::digest_text() const {
  foundation::Json root = foundation::Json::object();
  root["routerRuntime"] = foundation::write_json_value(*this);
  root["routerSystemPrefixSha256"] = foundation::sha256_hex(kRouterSystemPrefix);
  root["routerRuntimePolicySha256"] = foundation::sha256_hex(kRuntimePolicy);
  root["embeddedSupplyBinding"] = supply_binding_json();
  return foundation::write_compact_json(root);
}

foundation::Result<std::string> RouterModelManifest::digest() const {
  return foundation::sha256_hex(digest_text());
}

foundation::Result<VerifiedRouterModel> RouterModelManifest::verify_artifact(
    const std::filesystem::path& path) const {
  const std::string name = path.filename().string();
  if (name.empty() || !foundation::is_valid_utf8(name) || name != filename) {
    return model_error("router model filename does not match the pinned artifact");
  }
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) {
    return model_error("router model artifact is missing");
  }
  const std::uint64_t size =
      std::filesystem::is_regular_file(status) ? std::filesystem::file_size(path, error) : 0;
  if (!std::filesystem::is_regular_file(status) || error || size != artifact_bytes) {
    return model_error("router model artifact byte length does not match the manifest");
  }
  foundation::Result<std::string> sha = foundation::sha256_file_hex(path);
  if (!sha) return model_error("router model artifact could not be read");
  if (*sha != artifact_sha256) {
    return model_error("router model artifact digest does not match the manifest");
  }
  foundation::Result<std::string> manifest_digest = digest();
  if (!manifest_digest) return std::unexpected(manifest_digest.error());
  return VerifiedRouterModel{path, std::move(*sha), std::move(*manifest_digest), size};
}

const RouterModelManifest& pinned_router_model_manifest() {
  static const RouterModelManifest manifest = build_pinned_manifest();
  return manifest;
}

}  // namespace vask::routing
