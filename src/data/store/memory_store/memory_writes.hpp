// The two writes of the saved memory: remembering one text and forgetting one record. Both are
// repeatable under one idempotency key: a remember's record id is derived from the key, and a
// forget writes the key into the erased row and accepts a repeat only with that key.
//
// Thread safety: each call takes the store's write lock for its transaction.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "data/memory_records.hpp"
#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"

namespace vask::data::store {

struct MemoryRememberInput {
  MemoryScope scope = MemoryScope::global;
  std::optional<std::string> project_id;
  std::string content;
  std::string source_session_id;
  std::string source_turn_id;
  std::string source_goal_id;
  std::string idempotency_key;
};

struct MemoryForgetInput {
  std::string record_id;
  // The record's current content digest or the SHA-256 of its record id.
  std::string record_binding_digest;
  std::string source_turn_id;
  std::string source_goal_id;
  std::string idempotency_key;
};

// "memory_" and the first 32 hex digits of SHA-256("zelk2-internal-memory", NUL, key).
std::string remembered_memory_id(std::string_view idempotency_key);

// Stores the validated content, or finds the active record that already holds it in the same
// scope and project (created false, nothing written).
// Errors, before the store is touched: "memory_invalid_scope" (available, all); the project id's
// "data_invalid_field"; "memory_scope_unavailable" (project without one); "memory_scope_invalid"
// (global with one); the validators'. Then: "data_lock_failed", the connection's, "data_not_found"
// for a missing project, "data_conflict" when the insert breaks a constraint (the key's record id
// exists, forgotten), "data_storage_failed". A failure writes nothing.
std::expected<MemoryRememberResult, NativeDataError> remember_internal_memory(
    const DataStore& store, const MemoryRememberInput& input);

// Erases the record: content "[erased]", its digest, and the forget columns set once.
// Errors, before the store is touched: the validators', "memory_digest_invalid" for a binding that
// is not 64 lower-case hex digits. Then: "data_lock_failed", the connection's, "memory_not_found",
// "memory_binding_changed" (binding matches neither the content digest nor the id), 
// "memory_already_forgotten" (forgotten under another key), "data_storage_failed". A repeat under
// the first key returns the first forgotten time. A failure changes nothing.
std::expected<MemoryForgetResult, NativeDataError> forget_internal_memory(
    const DataStore& store, const MemoryForgetInput& input);

}  // namespace vask::data::store
