#include "execution/apple_apps/resolver/resolve_apple_app_arguments.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "execution/apple_apps/resolver/capability_table.hpp"
#include "execution/apple_apps/resolver/normalize.hpp"
#include "foundation/digest.hpp"

namespace vask::execution::apple_apps::resolver {
namespace {

using contracts::AppleAppsError;
using contracts::AppleAppsResult;
using Resolved = contracts::ResolvedAppleAppArguments;
namespace resolved = contracts::resolved;

// The number of objects a call declares: a read's count, 1 for everything else.
struct ObjectCount {
  std::uint64_t operator()(const resolved::MailRead& read) const { return read.max_messages; }
  std::uint64_t operator()(const resolved::NotesRead& read) const { return read.max_notes; }
  std::uint64_t operator()(const resolved::RemindersRead& read) const {
    return read.max_reminders;
  }
  std::uint64_t operator()(const resolved::ContactsRead& read) const { return read.max_contacts; }
  std::uint64_t operator()(const resolved::ContactsLookup& read) const {
    return read.max_results;
  }
  std::uint64_t operator()(const resolved::PhotosRead& read) const { return read.max_photos; }
  std::uint64_t operator()(const auto&) const { return 1; }
};

// The record's binding; empty for a read, which has none.
struct Binding {
  std::string operator()(const resolved::MailRead&) const { return {}; }
  std::string operator()(const resolved::NotesRead&) const { return {}; }
  std::string operator()(const resolved::RemindersRead&) const { return {}; }
  std::string operator()(const resolved::ContactsRead&) const { return {}; }
  std::string operator()(const resolved::ContactsLookup&) const { return {}; }
  std::string operator()(const resolved::PhotosRead&) const { return {}; }
  std::string operator()(const resolved::MusicRead&) const { return {}; }
  std::string operator()(const auto& write) const { return write.binding; }
};

// The to, cc and bcc addresses of a draft or a send, in order; nobody for the others.
std::vector<std::string> recipients(const Resolved& record) {
  std::vector<std::string> all;
  const auto* draft = std::get_if<resolved::MailDraft>(&record.alternative);
  const auto* send = std::get_if<resolved::MailSend>(&record.alternative);
  const resolved::MailMessage* message =
      draft ? static_cast<const resolved::MailMessage*>(draft) : send;
  if (!message) return all;
  for (const auto* list : {&message->to, &message->cc, &message->bcc}) {
    all.insert(all.end(), list->begin(), list->end());
  }
  return all;
}

}  // namespace

AppleAppsResult<ResolvedAppleAppCall> resolve_apple_app_arguments(
    contracts::AppleAppsEffectContext context, std::string_view capability_id,
    foundation::Json arguments) {
  const auto mismatch = [] { return std::unexpected(AppleAppsError::capability_mismatch()); };
  if (!arguments.is_object()) return mismatch();
  const auto row = find_apple_app_capability(capability_id);
  if (!row) return mismatch();
  const std::string_view tag = kAppleAppCapabilities[*row].request_tag;
  // The two music capabilities without arguments are built here, not read.
  if (tag == request::MusicRead::tag || tag == request::MusicPause::tag) {
    if (!arguments.empty()) return mismatch();
    AppleAppRequest music;
    if (tag == request::MusicRead::tag) {
      music.variant = request::MusicRead{};
    } else {
      music.variant = request::MusicPause{};
    }
    return resolve_apple_app(std::move(context), std::move(music));
  }
  foundation::Json envelope = foundation::Json::object();
  envelope["capability"] = std::string(tag);
  envelope["arguments"] = std::move(arguments);
  auto read = AppleAppRequest::from_json_value(envelope);
  if (!read) return mismatch();
  return resolve_apple_app(std::move(context), std::move(*read));
}

AppleAppsResult<ResolvedAppleAppCall> resolve_apple_app(contracts::AppleAppsEffectContext context,
                                                        AppleAppRequest request) {
  const AppleAppCapability& row = kAppleAppCapabilities[request.variant.index()];
  auto record = normalize(std::move(request));
  if (!record) return std::unexpected(std::move(record.error()));

  auto arguments = arguments::ResolvedExecutionArguments::create(
      row.capability_id, row.operation, record->to_json_value());
  if (!arguments) {
    return std::unexpected(AppleAppsError{AppleAppsError::ResolvedArguments{arguments.error()}});
  }
  auto digest = arguments->digest();
  if (!digest) {
    return std::unexpected(AppleAppsError{AppleAppsError::ResolvedArguments{digest.error()}});
  }

  const std::string component(application_component(row.capability_id));
  effects::EffectDescriptorV0 effect;
  effect.operation = std::string(row.operation);
  effect.capability_id = std::string(row.capability_id);
  switch (row.effect_class) {
    case EffectClass::read:
      effect.canonical_resources.push_back(
          {"apple_" + component + "_scope",
           component + ":" + foundation::sha256_hex(record->to_json_text()), std::nullopt});
      effect.reversibility = effects::Reversibility::no_mutation;
      break;
    case EffectClass::send:
      if (!context.qualification_root) {
        return std::unexpected(AppleAppsError{AppleAppsError::QualificationRootRequired{}});
      }
      effect.canonical_resources.push_back(
          {"qualification_root", *context.qualification_root, std::nullopt});
      effect.reversibility = effects::Reversibility::irreversible;
      effect.externality = effects::Externality::external_mutation;
      break;
    case EffectClass::write:
      effect.reversibility = effects::Reversibility::reversible;
      break;
  }
  if (row.effect_class != EffectClass::read) {
    effect.destinations.push_back(
        {"apple_" + component, component + ":" + std::visit(Binding{}, record->alternative)});
  }
  effect.recipients = recipients(*record);
  effect.data_classes = {"private_" + component + "_data"};
  effect.object_count = std::visit(ObjectCount{}, record->alternative);
  effect.blast_radius = effect.object_count;
  effect.privilege_level = effects::PrivilegeLevel::standard;
  effect.executable_code = false;
  effect.origin_turn_id = std::move(context.turn_id);
  effect.proposed_action_id = std::move(context.proposed_action_id);
  effect.resolved_argument_digest = std::move(*digest);
  effect.idempotency_key = std::move(context.idempotency_key);
  auto valid = effect.validate();
  if (!valid) return std::unexpected(AppleAppsError{AppleAppsError::Effect{valid.error().message()}});
  return ResolvedAppleAppCall{std::move(*arguments), std::move(effect)};
}

}  // namespace vask::execution::apple_apps::resolver
