// Workflows, connections to outside services and installed mods as their stores list them and
// the mutation journal keeps them, and the request of the audit-log export. The records check
// shape and types only; value domains are the owning stores' to enforce.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/enumerations.hpp"
#include "foundation/record.hpp"

namespace vask::data {

// The summary of one workflow definition.
struct WorkflowRecord {
  std::string workflow_id;  // "workflow_…"
  std::optional<std::string> project_id;
  std::string name;
  std::string description;
  std::uint32_t version = 1;
  std::string state;         // draft, ready, running, paused, completed, failed or archived
  std::string graph_digest;  // of the compiled graph
  std::optional<std::int64_t> last_run_at_ms;  // absent when it never ran
  std::int64_t created_at_ms = 0;
  std::int64_t updated_at_ms = 0;

  friend bool operator==(const WorkflowRecord&, const WorkflowRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = WorkflowRecord;
    return open_record("WorkflowRecord",
                       required(&T::workflow_id, "workflowId"),
                       optional(&T::project_id, "projectId"),
                       required(&T::name, "name"),
                       required(&T::description, "description"),
                       required(&T::version, "version"),
                       required(&T::state, "state"),
                       required(&T::graph_digest, "graphDigest"),
                       optional(&T::last_run_at_ms, "lastRunAtMs"),
                       required(&T::created_at_ms, "createdAtMs"),
                       required(&T::updated_at_ms, "updatedAtMs"));
  }
};

// One connection to an outside service, as the connection listing shows it. Only written.
struct ConnectionRecord {
  std::string connection_id;  // "connection_…"
  ConnectionKind kind = ConnectionKind::apple;
  std::string manifest_id;
  std::string display_name;
  std::optional<std::string> account_label;
  ConnectionState connection_state = ConnectionState::configured;
  std::optional<std::string> account_binding_digest;
  std::vector<std::string> granted_capability_ids;  // written as [] when there are none
  std::optional<std::int64_t> last_verified_at_ms;
  std::optional<std::string> last_error_code;
  std::int64_t updated_at_ms = 0;

  friend bool operator==(const ConnectionRecord&, const ConnectionRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ConnectionRecord;
    return open_record("ConnectionRecord",
                       required(&T::connection_id, "connectionId"),
                       required(&T::kind, "kind"),
                       required(&T::manifest_id, "manifestId"),
                       required(&T::display_name, "displayName"),
                       optional(&T::account_label, "accountLabel"),
                       required(&T::connection_state, "connectionState"),
                       optional(&T::account_binding_digest, "accountBindingDigest"),
                       required(&T::granted_capability_ids, "grantedCapabilityIds"),
                       optional(&T::last_verified_at_ms, "lastVerifiedAtMs"),
                       optional(&T::last_error_code, "lastErrorCode"),
                       required(&T::updated_at_ms, "updatedAtMs"));
  }
};

// One installed mod with its package. The first six members are filled in when mods are listed
// for the interface; a reader defaults them when absent, and only them.
struct InstalledModRecord {
  std::optional<std::string> activation_mode;  // "tagged" or "ambient"
  std::optional<std::string> short_alias;
  std::optional<std::string> publisher;
  std::vector<std::string> invocation_tags;
  std::string readiness_state;  // ready, needs_setup, disabled or incompatible; empty when unset
  std::vector<std::string> required_capability_ids;
  std::string mod_id;
  std::string name;
  std::string description;
  std::string version;  // the package version
  std::string author;
  std::string category;  // "general" when the stored row names none
  bool enabled = false;
  std::string integrity_state;  // verified, invalid or missing
  std::string package_digest;
  std::vector<std::string> capability_ids;
  std::vector<std::string> active_capability_ids;  // capability_ids only if enabled and verified
  std::vector<std::string> unsupported_legacy_features;
  std::vector<std::string> endpoint_hosts;
  std::int64_t installed_at_ms = 0;
  std::int64_t updated_at_ms = 0;
  std::string trust_state;  // reviewed, publisher_verified or unsigned
  std::uint64_t file_count = 0;
  std::uint64_t byte_count = 0;

  friend bool operator==(const InstalledModRecord&, const InstalledModRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = InstalledModRecord;
    return open_record("InstalledModRecord",
                       optional(&T::activation_mode, "activationMode"),
                       optional(&T::short_alias, "shortAlias"),
                       optional(&T::publisher, "publisher"),
                       defaulted(&T::invocation_tags, "invocationTags"),
                       defaulted(&T::readiness_state, "readinessState"),
                       defaulted(&T::required_capability_ids, "requiredCapabilityIds"),
                       required(&T::mod_id, "modId"),
                       required(&T::name, "name"),
                       required(&T::description, "description"),
                       required(&T::version, "version"),
                       required(&T::author, "author"),
                       required(&T::category, "category"),
                       required(&T::enabled, "enabled"),
                       required(&T::integrity_state, "integrityState"),
                       required(&T::package_digest, "packageDigest"),
                       required(&T::capability_ids, "capabilityIds"),
                       required(&T::active_capability_ids, "activeCapabilityIds"),
                       required(&T::unsupported_legacy_features, "unsupportedLegacyFeatures"),
                       required(&T::endpoint_hosts, "endpointHosts"),
                       required(&T::installed_at_ms, "installedAtMs"),
                       required(&T::updated_at_ms, "updatedAtMs"),
                       required(&T::trust_state, "trustState"),
                       required(&T::file_count, "fileCount"),
                       required(&T::byte_count, "byteCount"));
  }
};

// The format of an audit-log export; the only one is JSON lines.
enum class AuditExportFormat { jsonl };

constexpr auto enum_texts(AuditExportFormat) {
  using enum AuditExportFormat;
  return std::to_array<foundation::EnumText<AuditExportFormat>>({{jsonl, "jsonl"}});
}

// The argument of the audit-log export. Without an output path the command picks a new file.
struct ExportAuditLogsRequest {
  AuditExportFormat format = AuditExportFormat::jsonl;
  std::int64_t start_date_ms = 0;
  std::int64_t end_date_ms = 0;
  std::optional<std::string> output_path;

  friend bool operator==(const ExportAuditLogsRequest&, const ExportAuditLogsRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ExportAuditLogsRequest;
    return closed_record("ExportAuditLogsRequest",
                         required(&T::format, "format"),
                         required(&T::start_date_ms, "startDateMs"),
                         required(&T::end_date_ms, "endDateMs"),
                         optional(&T::output_path, "outputPath"));
  }
};

}  // namespace vask::data
