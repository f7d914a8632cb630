// The pinned classifier model of the micro-router: the compiled-in manifest naming the model file
// with its exact size and SHA-256 (the model manifest's router artifact, pinned by the build
// settings VASK_ROUTER_MODEL_*; no model ships with the source), the check of a file against
// it, and the router model manifest digest that identifies the router model, its prompt texts
// and the application's model supply. Failures carry the code "router_model_manifest_invalid".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/error.hpp"
#include "foundation/record.hpp"

namespace vask::routing {

inline constexpr std::string_view kRouterModelFilename =
    "VASK-Qwen3-0.6B-Production-MicroRouter-Q8_0.gguf";

// A file that passed verify_artifact.
struct VerifiedRouterModel {
  std::filesystem::path model_path;
  std::string file_sha256;
  std::string manifest_digest;
  std::uint64_t file_bytes = 0;
};

struct RouterModelManifest {
  std::uint16_t schema_version = 2;
  std::string model_id;
  std::string filename;
  std::string artifact_sha256;
  std::uint64_t artifact_bytes = 0;
  std::string quantization;
  std::string license;
  std::string upstream;
  std::string upstream_revision;
  std::string source_checkpoint;
  std::string vask_adapter_revision;
  std::string distribution_repository;
  std::string distribution_revision;
  std::string conversion_authority;
  std::string llama_cpp_version;
  std::string router_profile_id;
  std::uint32_t context_tokens = 0;
  std::uint32_t maximum_output_tokens = 0;
  bool thinking_enabled = false;
  bool use_mmap = true;
  bool use_mlock = false;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RouterModelManifest;
    return closed_record(
        "RouterModelManifest", required(&T::schema_version, "schemaVersion"),
        required(&T::model_id, "modelId"), required(&T::filename, "filename"),
        required(&T::artifact_sha256, "artifactSha256"),
        required(&T::artifact_bytes, "artifactBytes"),
        required(&T::quantization, "quantization"), required(&T::license, "license"),
        required(&T::upstream, "upstream"), required(&T::upstream_revision, "upstreamRevision"),
        required(&T::source_checkpoint, "sourceCheckpoint"),
        required(&T::vask_adapter_revision, "vaskAdapterRevision"),
        required(&T::distribution_repository, "distributionRepository"),
        required(&T::distribution_revision, "distributionRevision"),
        required(&T::conversion_authority, "conversionAuthority"),
        required(&T::llama_cpp_version, "llamaCppVersion"),
        required(&T::router_profile_id, "routerProfileId"),
        required(&T::context_tokens, "contextTokens"),
        required(&T::maximum_output_tokens, "maximumOutputTokens"),
        required(&T::thinking_enabled, "thinkingEnabled"), required(&T::use_mmap, "useMmap"),
        required(&T::use_mlock, "useMlock"));
  }

  // The compact text the digest hashes: {"routerRuntime": this manifest,
  // "routerSystemPrefixSha256", "routerRuntimePolicySha256", "embeddedSupplyBinding"}.
  std::string digest_text() const;

  // SHA-256 of digest_text as 64 lower-case hex digits; the same on every call.
  foundation::Result<std::string> digest() const;

  // Checks, cheapest first: the file name equals `filename`, the file exists (following links),
  // is a regular file of `artifact_bytes`, and its SHA-256 equals `artifact_sha256`.
  foundation::Result<VerifiedRouterModel> verify_artifact(const std::filesystem::path& path) const;
};

// The manifest compiled into the program.
const RouterModelManifest& pinned_router_model_manifest();

}  // namespace vask::routing
