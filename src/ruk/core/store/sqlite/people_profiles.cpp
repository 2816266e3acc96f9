// User profiles, agent profiles in spaces and space conversation settings.
#include "ruk/core/store/sqlite/people_store.hpp"

#include "ruk/core/store/sqlite/rows.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"

namespace ruk::store::sqlite {

namespace {

std::string_view sv(const std::string& s) { return s; }

}  // namespace

StoreResult<std::optional<UserProfileRecord>> SqlitePeopleStore::get_user_profile(const std::string& organisation_id,
                                                                                  const std::string& user_id) {
  return db_->with_read([&](Connection& conn) {
    return query_body<UserProfileRecord>(conn, "SELECT body FROM user_profiles WHERE organisation_id = ?1 AND user_id = ?2",
                                         {sv(organisation_id), sv(user_id)});
  });
}

StoreResult<void> SqlitePeopleStore::put_user_profile(const UserProfileRecord& record,
                                                      std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    const std::string body = write_body(record);
    RUK_CHECK(conn.execute("INSERT OR REPLACE INTO user_profiles (organisation_id, user_id, body) VALUES (?1, ?2, ?3)",
                           {sv(record.organisation_id), sv(record.user_id), sv(body)}));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<ProfileUpdate> SqlitePeopleStore::update_user_profile(const std::string& organisation_id,
                                                                  const std::string& user_id,
                                                                  const ProfileChange& change) {
  return db_->with_write([&](Connection& conn) -> StoreResult<ProfileUpdate> {
    auto stored = RUK_TRY(query_body<UserProfileRecord>(
        conn, "SELECT body FROM user_profiles WHERE organisation_id = ?1 AND user_id = ?2",
        {sv(organisation_id), sv(user_id)}));
    ProfileUpdate update;
    if (stored) {
      update.profile = std::move(*stored);
    } else {
      update.profile.organisation_id = organisation_id;
      update.profile.user_id = user_id;
      update.profile.updated_at = db_->now();
    }
    std::optional<std::vector<OutboxEvent>> events = change(update.profile);
    if (!events) return update;
    const std::string body = write_body(update.profile);
    RUK_CHECK(conn.execute("INSERT OR REPLACE INTO user_profiles (organisation_id, user_id, body) VALUES (?1, ?2, ?3)",
                           {sv(organisation_id), sv(user_id), sv(body)}));
    RUK_CHECK(sqlite_append_outbox(conn, *events));
    update.written = true;
    return update;
  });
}

StoreResult<void> SqlitePeopleStore::delete_user_profile(const std::string& organisation_id,
                                                         const std::string& user_id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute("DELETE FROM user_profiles WHERE organisation_id = ?1 AND user_id = ?2",
                           {sv(organisation_id), sv(user_id)}));
    return {};
  });
}

StoreResult<std::optional<AgentProfileRecord>> SqlitePeopleStore::get_agent_profile(const std::string& organisation_id,
                                                                                    const std::string& workspace_id,
                                                                                    const std::string& agent_id) {
  return db_->with_read([&](Connection& conn) {
    return query_body<AgentProfileRecord>(conn,
                                          "SELECT body FROM workspace_agent_profiles WHERE organisation_id = ?1 "
                                          "AND workspace_id = ?2 AND agent_id = ?3",
                                          {sv(organisation_id), sv(workspace_id), sv(agent_id)});
  });
}

StoreResult<void> SqlitePeopleStore::put_agent_profile(const AgentProfileRecord& record,
                                                       std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    const std::string body = write_body(record);
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO workspace_agent_profiles (organisation_id, workspace_id, agent_id, body) "
        "VALUES (?1, ?2, ?3, ?4)",
        {sv(record.organisation_id), sv(record.workspace_id), sv(record.agent_id), sv(body)}));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<std::optional<WorkspaceConversationSettingsRecord>> SqlitePeopleStore::get_workspace_conversation_settings(
    const std::string& organisation_id, const std::string& workspace_id) {
  return db_->with_read([&](Connection& conn) {
    return query_body<WorkspaceConversationSettingsRecord>(
        conn, "SELECT body FROM workspace_conversation_settings WHERE organisation_id = ?1 AND workspace_id = ?2",
        {sv(organisation_id), sv(workspace_id)});
  });
}

StoreResult<void> SqlitePeopleStore::purge_workspace_profiles(const std::string& organisation_id,
                                                              const std::string& workspace_id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    for (const char* sql : {"DELETE FROM workspace_agent_profiles WHERE organisation_id = ?1 AND workspace_id = ?2",
                            "DELETE FROM workspace_conversation_settings WHERE organisation_id = ?1 AND workspace_id = ?2"})
      RUK_CHECK(conn.execute(sql, {sv(organisation_id), sv(workspace_id)}));
    return {};
  });
}

StoreResult<void> SqlitePeopleStore::put_workspace_conversation_settings(
    const WorkspaceConversationSettingsRecord& record, std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    const std::string body = write_body(record);
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO workspace_conversation_settings (organisation_id, workspace_id, body) VALUES (?1, ?2, ?3)",
        {sv(record.organisation_id), sv(record.workspace_id), sv(body)}));
    return sqlite_append_outbox(conn, events);
  });
}

}  // namespace ruk::store::sqlite
