#include "data/store/sql/general_assistant.hpp"

namespace vask::data::store {

namespace {

using Status = std::expected<void, NativeDataError>;

constexpr const char* kCreateAssistant =
    "INSERT INTO agents(agent_id,name,description,instructions,provider_id,model_id,favorited,"
    "archived_at_ms,created_at_ms,updated_at_ms)\n"
    "    VALUES(?1,'Nimbo','Everyday help','Help the user clearly and directly. Use tools when "
    "they are needed, keep the user informed during longer work, and never claim an action or "
    "result that was not completed.',NULL,NULL,1,NULL,?2,?2)\n"
    "    ON CONFLICT(agent_id) DO UPDATE SET archived_at_ms=NULL";

constexpr const char* kCreateProfile =
    "INSERT INTO agent_profiles(agent_id,template_id,identity_text,communication_style,"
    "traits_json,values_text,boundaries_text,updated_at_ms)\n"
    "    VALUES(?1,'everyday','A dependable general assistant for everyday work.','Clear, "
    "friendly, and direct.','[\"friendly\",\"supportive\"]','','',?2)\n"
    "    ON CONFLICT(agent_id) DO NOTHING";

constexpr const char* kBindUnboundChats =
    "INSERT INTO chat_session_agents(session_id,agent_id,updated_at_ms)\n"
    "    SELECT s.session_id,?1,?2 FROM chat_sessions s\n"
    "    LEFT JOIN chat_session_agents b ON b.session_id=s.session_id\n"
    "    WHERE b.session_id IS NULL";

constexpr const char* kCloudAgentsUseNoMods =
    "INSERT INTO agent_mod_policies(agent_id,use_all_enabled,updated_at_ms)\n"
    "    SELECT a.agent_id,0,?1 FROM agents a\n"
    "    LEFT JOIN agent_mod_policies p ON p.agent_id=a.agent_id\n"
    "    WHERE a.provider_id IS NOT NULL AND COALESCE(p.use_all_enabled,1)<>0\n"
    "    ON CONFLICT(agent_id) DO UPDATE SET use_all_enabled=0,"
    "updated_at_ms=excluded.updated_at_ms";

constexpr const char* kCloudAgentsLoseModBindings =
    "DELETE FROM agent_mod_bindings\n"
    "    WHERE agent_id IN (SELECT agent_id FROM agents WHERE provider_id IS NOT NULL)";

template <class... Values>
Status run(Connection& connection, const char* sql, const Values&... values) {
  SqlResult<Statement> statement = connection.prepare(sql);
  if (!statement) return std::unexpected(statement.error().storage());
  if (SqlStatus bound = statement->bind_all(values...); !bound) {
    return std::unexpected(bound.error().storage());
  }
  if (SqlStatus done = statement->execute(); !done) return std::unexpected(done.error().storage());
  return {};
}

}  // namespace

Status ensure_general_assistant(Connection& connection, std::int64_t now_ms) {
  SqlResult<Transaction> transaction = Transaction::begin(connection);
  if (!transaction) return std::unexpected(transaction.error().storage());
  if (Status done = run(connection, kCreateAssistant, kGeneralAssistantId, now_ms); !done) {
    return done;
  }
  if (Status done = run(connection, kCreateProfile, kGeneralAssistantId, now_ms); !done) {
    return done;
  }
  if (Status done = run(connection, kBindUnboundChats, kGeneralAssistantId, now_ms); !done) {
    return done;
  }
  if (Status done = run(connection, kCloudAgentsUseNoMods, now_ms); !done) return done;
  if (Status done = run(connection, kCloudAgentsLoseModBindings); !done) return done;
  if (SqlStatus committed = transaction->commit(); !committed) {
    return std::unexpected(committed.error().storage());
  }
  return {};
}

}  // namespace vask::data::store
