#include "data/store/sql/internal/schema_fragments.hpp"

namespace vask::data::store::schema_fragments {

std::string_view agent_tables() {
  return R"sql(

CREATE TABLE IF NOT EXISTS agents (
  avatar_tone INTEGER CHECK (avatar_tone IS NULL OR avatar_tone BETWEEN 0 AND 5),
  agent_id TEXT PRIMARY KEY CHECK (agent_id GLOB 'agent_*'),
  name TEXT NOT NULL CHECK (length(trim(name)) BETWEEN 1 AND 120),
  description TEXT NOT NULL DEFAULT '' CHECK (length(description) <= 4000),
  instructions TEXT NOT NULL CHECK (length(trim(instructions)) BETWEEN 1 AND 32000),
  provider_id TEXT,
  model_id TEXT,
  favorited INTEGER NOT NULL DEFAULT 0 CHECK (favorited IN (0, 1)),
  archived_at_ms INTEGER,
  created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= created_at_ms)
);
CREATE TABLE IF NOT EXISTS chat_session_agents (
  session_id TEXT PRIMARY KEY REFERENCES chat_sessions(session_id) ON DELETE CASCADE,
  agent_id TEXT NOT NULL REFERENCES agents(agent_id) ON DELETE CASCADE,
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= 0)
);
CREATE TABLE IF NOT EXISTS agent_profiles (
  agent_id TEXT PRIMARY KEY REFERENCES agents(agent_id) ON DELETE CASCADE,
  template_id TEXT NOT NULL DEFAULT 'custom' CHECK (template_id IN ('custom','everyday','researcher','builder','strategist','teacher')),
  identity_text TEXT NOT NULL DEFAULT '' CHECK (length(identity_text) <= 8000),
  communication_style TEXT NOT NULL DEFAULT '' CHECK (length(communication_style) <= 4000),
  traits_json TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(traits_json)),
  values_text TEXT NOT NULL DEFAULT '' CHECK (length(values_text) <= 8000),
  boundaries_text TEXT NOT NULL DEFAULT '' CHECK (length(boundaries_text) <= 8000),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= 0)
);
CREATE TABLE IF NOT EXISTS agent_model_policies (
  agent_id TEXT PRIMARY KEY REFERENCES agents(agent_id) ON DELETE CASCADE,
  context_limit_tokens INTEGER CHECK (context_limit_tokens IS NULL OR context_limit_tokens BETWEEN 2048 AND 1000000),
  max_output_tokens INTEGER CHECK (max_output_tokens IS NULL OR max_output_tokens BETWEEN 256 AND 8192),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= 0)
);
CREATE TABLE IF NOT EXISTS agent_mod_policies (
  agent_id TEXT PRIMARY KEY REFERENCES agents(agent_id) ON DELETE CASCADE,
  use_all_enabled INTEGER NOT NULL DEFAULT 1 CHECK (use_all_enabled IN (0, 1)),
  updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= 0)
);
CREATE TABLE IF NOT EXISTS agent_mod_bindings (
  agent_id TEXT NOT NULL REFERENCES agents(agent_id) ON DELETE CASCADE,
  mod_id TEXT NOT NULL REFERENCES installed_mods(mod_id) ON DELETE CASCADE,
  bound_at_ms INTEGER NOT NULL CHECK (bound_at_ms >= 0),
  PRIMARY KEY (agent_id, mod_id)
);
CREATE INDEX IF NOT EXISTS idx_agents_active_updated ON agents(archived_at_ms, favorited DESC, updated_at_ms DESC);
CREATE INDEX IF NOT EXISTS idx_agent_mod_bindings_mod ON agent_mod_bindings(mod_id, agent_id);)sql";
}

}  // namespace vask::data::store::schema_fragments
