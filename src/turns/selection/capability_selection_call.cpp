#include "turns/selection/capability_selection_call.hpp"

#include <utility>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/guarded_mutex.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"
#include "remote_connectors/schema/value_validation.hpp"
#include "turns/answers/cloud_answer_schema.hpp"
#include "turns/answers/content_model_receipts.hpp"
#include "turns/answers/direct_response_stream.hpp"
#include "turns/selection/explicit_tag_selection_prompt.hpp"
#include "turns/selection/explicit_tag_selection_schema.hpp"
#include "turns/selection/explicit_tag_turn_start.hpp"
#include "turns/selection/local_selection_schema.hpp"
#include "turns/selection/request_facts.hpp"
#include "turns/selection/selection_context_budget.hpp"
#include "turns/selection/selection_fact_projection.hpp"
#include "turns/selection/selection_output_schema.hpp"
#include "turns/selection/selection_prompt.hpp"
#include "turns/selection/selection_tool_catalog.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;
using routing::ContentModelTarget;

constexpr std::string_view kRouting = "routing";
constexpr std::string_view kSchemaInvalid = "turn_capability_selection_schema_invalid";

std::unexpected<ChatTurnError> fail(std::string_view code, std::string_view stage,
                                    std::string_view turn_id, std::string_view message) {
  return std::unexpected(ChatTurnError::make(code, stage, turn_id, message));
}

// The failure events carry the turn's digest, the code and the answer's shape, never its text.
void record_selection_refusal(const std::shared_ptr<launch::ActivityLogger>& logger,
                              std::string_view event, std::string_view turn_id,
                              std::string_view code, std::string_view raw_output) {
  Json fields = Json::object();
  fields["turnDigest"] = foundation::sha256_hex(turn_id);
  fields["code"] = code;
  fields["shape"] = selector_output_shape(raw_output);
  launch::ActivityLogger::record_best_effort(logger, launch::ActivityLogLevel::info,
                                             "turns.runtime", event, fields);
}

// The raw output so far and the direct answer read out of it, shared with the model's callback.
struct StreamState {
  std::string raw;
  answers::DirectResponseJsonStream stream;
};

bool binds_built_in_tag(const std::optional<explicit_tags::ResolvedExplicitTags>& tags) {
  return tags && (tags->primary_tag || tags->source_tag);
}

// Built-in tags fix the operation, so only an untagged turn or a mod's tag without a fixed task
// may answer directly.
bool streams_direct_answer(const std::optional<explicit_tags::ResolvedExplicitTags>& tags) {
  return !tags || (tags->mod_id && !tags->mod_task_capability_id);
}

routing::RoutingTarget routing_target(ContentModelTarget target) {
  return target == ContentModelTarget::configured_cloud ? routing::RoutingTarget::configured_cloud
                                                        : routing::RoutingTarget::active_on_device;
}

std::vector<Json> as_json_list(const Json& array) {
  return array.is_array() ? std::vector<Json>(array.begin(), array.end()) : std::vector<Json>{};
}

std::string local_date_of(const Json& clock) {
  const auto date = clock.is_object() ? clock.find("localDate") : clock.end();
  return date != clock.end() && date->is_string() ? date->get<std::string>() : std::string();
}

Json receipt_list(const auto& items) {
  Json list = Json::array();
  for (const auto& item : items) list.push_back(foundation::write_json_value(item));
  return list;
}

Json response_shape_json(const NativeCapabilitySelection& selection) {
  return selection.response_shape ? foundation::write_json_value(*selection.response_shape)
                                   : Json(nullptr);
}

struct OfferedSchemas {
  Json authoritative;
  Json offered;
  Json validating;
};

OfferedSchemas offered_schemas(Json schema, ContentModelTarget target, bool tagged) {
  OfferedSchemas schemas{schema, schema, schema};
  if (target == ContentModelTarget::configured_cloud) {
    schemas.offered = answers::cloud_answer_suggestions_schema(schema, true);
    schemas.validating = answers::cloud_answer_suggestions_schema(std::move(schema), false);
  } else if (!tagged) {
    schemas.offered = local_capability_selection_schema(schema);
    schemas.validating = schemas.offered;
  }
  return schemas;
}

}  // namespace

std::string selection_request_id(std::string_view turn_id) {
  return "model_work_plan_" + foundation::sha256_hex(turn_id).substr(0, 32);
}

std::expected<SelectedTurnStart, ChatTurnError> select_native_capabilities(
    SelectionModel& model, const std::shared_ptr<launch::ActivityLogger>& logger,
    const SubmitChatTurnRequest& request, const routing::CapabilityManifest& manifest,
    const CapabilitySelectionInputs& inputs) {
  const std::string& turn_id = request.turn_id;
  const auto& tags = inputs.explicit_tags;
  const ContentModelTarget target = inputs.content_model_target;
  const bool cloud = target == ContentModelTarget::configured_cloud;

  std::optional<SelectionToolCatalog> catalog;
  if (tags) {
    catalog = explicit_tag_selection_tool_catalog(manifest, *tags);
  } else {
    auto untagged = untagged_selection_tool_catalog(manifest, inputs.project_documents.size(),
                                                    inputs.selected_mod_context);
    if (!untagged) return std::unexpected(std::move(untagged.error()));
    catalog = std::move(*untagged);
  }
  if (!catalog) return SelectedTurnStart{ModelTurnStart{}, nullptr};

  if (target == ContentModelTarget::deterministic_native) {
    return fail("turn_model_plan_requires_content_model", kRouting, turn_id,
                "the accepted route has no content model capable of producing ModelWorkPlanV1");
  }
  const SelectionTokenLimits limits =
      selection_token_limits(routing_target(target), inputs.hardware, binds_built_in_tag(tags));
  const SelectionFactProjection facts = project_trusted_facts_for_selection(inputs.trusted_facts);

  Json schema;
  if (tags) {
    schema = explicit_tag_selection_output_schema(*tags, manifest);
  } else {
    std::vector<Json> fact_ids(facts.fact_ids.begin(), facts.fact_ids.end());
    schema = native_capability_selection_output_schema(
        as_json_list(catalog->declared_capability_list), std::move(fact_ids));
  }
  const bool local_compact = !tags && !cloud;
  const OfferedSchemas schemas = offered_schemas(std::move(schema), target, tags.has_value());

  Json contract;
  std::string base_task;
  if (tags) {
    const Json bound_mod_task =
        tags->mod_tag ? foundation::write_json_value(*tags->mod_tag) : Json(nullptr);
    contract = explicit_tag_selection_contract(
        *tags, {request.prompt, inputs.local_clock, bound_mod_task, schemas.offered});
    base_task = explicit_tag_selection_base_task(*tags, request.prompt, bound_mod_task);
  } else {
    contract = work_plan_contract({.user_prompt = request.prompt,
                                   .local_clock = inputs.local_clock,
                                   .private_project_document_context =
                                       private_project_document_context(inputs.project_documents),
                                   .recent_conversation = inputs.recent_conversation,
                                   .trusted_facts = facts.facts,
                                   .native_route_tools = catalog->native_route_tools,
                                   .public_retrieval_tools = catalog->public_retrieval_tools,
                                   .output_schema = schemas.offered});
    base_task = untagged_selection_base_task(inputs.agent_name, local_compact);
  }
  if (cloud) require_cloud_follow_up_suggestions(contract);
  if (local_compact) make_local_compact_contract(contract);
  SelectionContextReads reads;
  if (inputs.read_context) {
    auto read = inputs.read_context();
    if (!read) return std::unexpected(std::move(read.error()));
    reads = std::move(*read);
  }
  SelectionContextBlocks blocks;
  blocks.attachment_context = std::move(reads.attachment_context);
  blocks.recent_conversation = inputs.recent_conversation;
  blocks.personal_context = std::move(reads.personal_context);
  blocks.ambient_mod_instructions = inputs.ambient_mod_instructions;
  if (inputs.selected_mod_context) {
    auto decoded = foundation::read_json(*inputs.selected_mod_context);
    if (!decoded) {
      return std::unexpected(ChatTurnError::make("mod_context_invalid", "mod_context",
                                                 std::nullopt,
                                                 "verified Mod context could not be decoded"));
    }
    blocks.selected_mod_context = std::move(*decoded);
  }
  blocks.project_context = std::move(reads.project_context);
  append_selection_context_blocks(contract, blocks);

  if (cloud && !inputs.cloud_model_id) {
    return fail("turn_cloud_not_configured", "preflight", turn_id,
                "the accepted cloud route has no exact configured provider and model");
  }
  const std::string task_text = selection_task_text(
      contract, base_task,
      host_selection_environment(cloud ? *inputs.cloud_model_id : inputs.local_model_id,
                                 cloud ? "cloud" : "local", local_date_of(inputs.local_clock)));

  std::size_t budget = selection_contract_byte_budget(limits, task_text);
  std::size_t kept_facts = 0;
  if (tags) {
    if (auto fits = check_explicit_tag_contract_budget(contract, budget, turn_id); !fits) {
      return std::unexpected(std::move(fits.error()));
    }
  } else {
    if (local_compact) budget = local_compact_contract_budget(budget, contract);
    auto bounded = bound_capability_selection_contract(contract, budget, turn_id);
    if (!bounded) return std::unexpected(std::move(bounded.error()));
    kept_facts = *bounded;
  }
  const std::string contract_text = foundation::write_compact_json(contract);
  const Json planning_context =
      selection_planning_context(contract, {.task_text = task_text,
                                            .user_prompt = request.prompt,
                                            .available_trusted_fact_count = facts.facts.size(),
                                            .projected_trusted_fact_count = kept_facts,
                                            .contract_byte_budget = budget,
                                            .max_output_tokens = limits.max_output_tokens});
  record_selection_context_bounded(logger, planning_context);

  const bool streamed = streams_direct_answer(tags);
  foundation::GuardedMutex<StreamState> stream_state;
  SelectionModelCall call;
  call.target = target;
  call.request_id = selection_request_id(turn_id);
  call.contract = contract_text;
  call.task_text = task_text;
  call.output_schema = schemas.offered;
  call.turn_id = turn_id;
  call.max_output_tokens = limits.max_output_tokens;
  call.context_tokens = limits.context_tokens;
  call.thinking_level = request.thinking_level;
  if (streamed) {
    call.on_output = [&stream_state, &model](std::string_view chunk) {
      auto state = stream_state.lock();
      if (!state) return;
      (*state)->raw.append(chunk);
      if (auto piece = (*state)->stream.push(chunk)) model.stream_answer(*piece);
    };
  }
  auto answer = model.complete(call);
  if (!answer) return std::unexpected(std::move(answer.error()));
  const std::string& raw = answer->text;

  const std::optional<Json> value = answers::parsed_model_json_value(raw);
  if (!value) return fail(kSchemaInvalid, kRouting, turn_id, "the model selection is not a JSON object");
  if (auto valid = remote_connectors::schema::validate_value_against_schema(*value,
                                                                            schemas.validating);
      !valid) {
    record_selection_refusal(logger, "turn.selector_schema_invalid", turn_id,
                             valid.error().code, raw);
    return fail(kSchemaInvalid, kRouting, turn_id, valid.error().diagnostic);
  }
  std::string selection_text = raw;
  if (local_compact) {
    const Json expanded = expand_local_capability_selection(*value);
    if (!remote_connectors::schema::validate_value_against_schema(expanded, schemas.authoritative)) {
      return fail(kSchemaInvalid, kRouting, turn_id,
                  "the compact selection does not satisfy the authoritative plan contract");
    }
    selection_text = foundation::write_compact_json(expanded);
  }

  ModelTurnStart start;
  if (tags) {
    auto parsed = parse_explicit_tag_turn_start(selection_text, *tags, request.prompt);
    if (!parsed) {
      return fail("turn_explicit_tag_selection_invalid", kRouting, turn_id,
                  "the model did not return one complete capability-scoped explicit-tag "
                  "proposal");
    }
    start = std::move(*parsed);
  } else {
    start = parse_model_turn_start_with_declared_capabilities(selection_text, request.prompt,
                                                              catalog->declared_capability_set);
  }

  Json content_receipt = std::move(answer->receipt);
  if (start.final_response && streamed) {
    auto state = stream_state.lock();
    if (!state) {
      return fail("turn_runtime_unavailable", kRouting, turn_id,
                  "the streamed answer's state is unavailable");
    }
    if (answers::DirectResponseJsonStream::value_prefix((*state)->raw)) {
      auto latency = model.finish_answer(*start.final_response);
      if (!latency) return std::unexpected(std::move(latency.error()));
      content_receipt = answers::with_first_token_latency(std::move(content_receipt), *latency);
    }
  }

  if (tags) {
    if (auto refused = validate_explicit_tag_selection(start, *tags)) {
      return fail(refused->code, kRouting, turn_id, refused->message);
    }
  } else if (auto refused = validate_native_public_route_with_declared_capabilities(
                 start, catalog->declared_capability_set)) {
    record_selection_refusal(logger, "turn.selector_output_invalid", turn_id, refused->code, raw);
    return fail(refused->code, kRouting, turn_id,
                refused->message + "; response shape: " +
                    foundation::write_compact_json(response_shape_json(start.selection)));
  }

  Json receipt = Json::object();
  receipt["schemaVersion"] = 1;
  receipt["modelPlanDigest"] =
      foundation::sha256_hex(foundation::trim_white_space(selection_text));
  receipt["contractSha256"] = foundation::sha256_hex(contract_text);
  receipt["planningContext"] = planning_context;
  receipt["contentModelReceipt"] = std::move(content_receipt);
  receipt["requestFactBindings"] = receipt_list(start.selection.request_fact_bindings);
  receipt["requestFactReductions"] = receipt_list(start.selection.deliverable_reductions);
  receipt["responseShape"] = response_shape_json(start.selection);
  Json suggestions = Json::array();
  if (start.final_response) {
    for (std::string& text : answers::parse_follow_up_suggestions(selection_text)) {
      suggestions.push_back(std::move(text));
    }
  }
  receipt["followUpSuggestions"] = std::move(suggestions);
  receipt["contentGenerationPasses"] = 1;
  receipt["executionLane"] = start.final_response ? "conversation" : "tool";
  return SelectedTurnStart{std::move(start), std::move(receipt)};
}

}  // namespace vask::turns::selection
