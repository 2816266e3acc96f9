CREATE TABLE organisations (
  id TEXT,
  issuer_org_id TEXT,
  body TEXT NOT NULL,
  PRIMARY KEY (id)
);
CREATE INDEX organisations_by_issuer ON organisations (issuer_org_id);
CREATE TABLE organisation_slugs (
  slug TEXT,
  organisation_id TEXT NOT NULL,
  PRIMARY KEY (slug)
);
CREATE TABLE users (
  organisation_id TEXT NOT NULL,
  id TEXT NOT NULL,
  email_lower TEXT NOT NULL,
  identity_issuer TEXT,
  identity_subject TEXT,
  body TEXT NOT NULL,
  PRIMARY KEY (organisation_id, id)
);
CREATE INDEX users_by_email ON users (organisation_id, email_lower);
CREATE INDEX users_by_identity ON users (identity_issuer, identity_subject);
CREATE TABLE sessions (
  token_hash TEXT,
  organisation_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  expires_ns INTEGER NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (token_hash)
);
CREATE INDEX sessions_by_user ON sessions (organisation_id, user_id);
CREATE TABLE conversations (
  organisation_id TEXT NOT NULL,
  id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  workspace_id TEXT,
  body TEXT NOT NULL,
  PRIMARY KEY (organisation_id, id)
);
CREATE INDEX conversations_by_user ON conversations (organisation_id, user_id, id);
CREATE TABLE conversation_messages (
  organisation_id TEXT NOT NULL,
  conversation_id TEXT NOT NULL,
  seq INTEGER NOT NULL,
  id TEXT NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (organisation_id, conversation_id, seq)
);
CREATE TABLE conversation_runs (
  organisation_id TEXT NOT NULL,
  conversation_id TEXT NOT NULL,
  run_id TEXT NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (organisation_id, conversation_id)
);
CREATE TABLE login_attempts (
  key TEXT,
  expires_ns INTEGER NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (key)
);
CREATE TABLE login_flows (
  id_hash TEXT,
  sealed TEXT NOT NULL,
  expires_ns INTEGER NOT NULL,
  PRIMARY KEY (id_hash)
);
CREATE TABLE pending_emails (
  id TEXT,
  sealed TEXT NOT NULL,
  PRIMARY KEY (id)
);
CREATE TABLE cursors (
  name TEXT,
  cursor TEXT NOT NULL,
  PRIMARY KEY (name)
);
CREATE TABLE outbox (
  id TEXT,
  shard INTEGER NOT NULL,
  created_at_ns INTEGER NOT NULL,
  published INTEGER NOT NULL,
  expires_ns INTEGER,
  body TEXT NOT NULL,
  PRIMARY KEY (id)
);
CREATE INDEX outbox_unpublished ON outbox (shard, id) WHERE published = 0;
CREATE TABLE processed_events (
  consumer TEXT NOT NULL,
  event_id TEXT NOT NULL,
  expires_ns INTEGER NOT NULL,
  PRIMARY KEY (consumer, event_id)
);
CREATE TABLE jobs (
  id TEXT,
  organisation_id TEXT,
  created_by TEXT,
  resource_id TEXT,
  created_at_ns INTEGER NOT NULL,
  created_day TEXT NOT NULL,
  terminal INTEGER NOT NULL,
  expires_ns INTEGER NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (id)
);
CREATE INDEX jobs_by_resource ON jobs (resource_id, id);
CREATE INDEX jobs_by_creator ON jobs (organisation_id, created_by, id);
CREATE INDEX jobs_by_day ON jobs (created_day);
CREATE INDEX jobs_unfinished ON jobs (terminal);
CREATE TABLE unpublished_jobs (
  id TEXT,
  expires_ns INTEGER NOT NULL,
  PRIMARY KEY (id)
);
CREATE TABLE job_keys (
  job_type TEXT NOT NULL,
  organisation_id TEXT NOT NULL,
  key TEXT NOT NULL,
  job_id TEXT NOT NULL,
  expires_ns INTEGER NOT NULL,
  PRIMARY KEY (job_type, organisation_id, key)
);
CREATE INDEX job_keys_by_job ON job_keys (job_id);
CREATE TABLE leases (
  name TEXT,
  holder TEXT NOT NULL,
  expires_ns INTEGER NOT NULL,
  PRIMARY KEY (name)
);
CREATE TABLE workspaces (
  organisation_id TEXT NOT NULL,
  id TEXT NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (organisation_id, id)
);
CREATE TABLE workspace_names (
  organisation_id TEXT NOT NULL,
  name_key TEXT NOT NULL,
  workspace_id TEXT NOT NULL,
  PRIMARY KEY (organisation_id, name_key)
);
CREATE TABLE workspace_members (
  organisation_id TEXT NOT NULL,
  workspace_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (organisation_id, workspace_id, user_id)
);
CREATE INDEX workspace_members_by_user ON workspace_members (organisation_id, user_id);
CREATE TABLE folders (
  organisation_id TEXT NOT NULL,
  workspace_id TEXT NOT NULL,
  id TEXT NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (organisation_id, workspace_id, id)
);
CREATE TABLE files (
  organisation_id TEXT NOT NULL,
  workspace_id TEXT NOT NULL,
  id TEXT NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (organisation_id, workspace_id, id)
);
CREATE TABLE file_versions (
  organisation_id TEXT NOT NULL,
  file_id TEXT NOT NULL,
  version INTEGER NOT NULL,
  object_key TEXT NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (organisation_id, file_id, version)
);
CREATE TABLE version_claims (
  organisation_id TEXT NOT NULL,
  file_id TEXT NOT NULL,
  version INTEGER NOT NULL,
  version_id TEXT NOT NULL,
  PRIMARY KEY (organisation_id, file_id, version)
);
CREATE TABLE listings (
  organisation_id TEXT NOT NULL,
  workspace_id TEXT NOT NULL,
  parent_id TEXT NOT NULL,
  kind INTEGER NOT NULL,
  name_key TEXT NOT NULL,
  id TEXT NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (organisation_id, workspace_id, parent_id, kind, name_key, id)
);
CREATE INDEX listings_by_name ON listings (organisation_id, workspace_id, name_key, id);
CREATE TABLE name_claims (
  organisation_id TEXT NOT NULL,
  workspace_id TEXT NOT NULL,
  parent_id TEXT NOT NULL,
  name_key TEXT NOT NULL,
  entry_id TEXT NOT NULL,
  kind INTEGER NOT NULL,
  PRIMARY KEY (organisation_id, workspace_id, parent_id, name_key)
);
CREATE TABLE trash (
  organisation_id TEXT NOT NULL,
  workspace_id TEXT NOT NULL,
  id TEXT NOT NULL,
  trashed_at_ns INTEGER NOT NULL,
  due_day TEXT NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (organisation_id, workspace_id, id)
);
CREATE INDEX trash_by_time ON trash (organisation_id, workspace_id, trashed_at_ns, id);
CREATE INDEX trash_by_due_day ON trash (due_day);
CREATE TABLE pending_scans (
  version_id TEXT,
  body TEXT NOT NULL,
  PRIMARY KEY (version_id)
);
CREATE TABLE pending_objects (
  object_key TEXT,
  created_day TEXT NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (object_key)
);
CREATE INDEX pending_objects_by_day ON pending_objects (created_day);
CREATE TABLE storage_usage (
  organisation_id TEXT NOT NULL,
  workspace_id TEXT NOT NULL,
  bytes INTEGER NOT NULL,
  versions INTEGER NOT NULL,
  PRIMARY KEY (organisation_id, workspace_id)
);
CREATE TABLE audit (
  event_id TEXT,
  organisation_id TEXT NOT NULL,
  occurred_at_ns INTEGER NOT NULL,
  expires_ns INTEGER,
  body TEXT NOT NULL,
  PRIMARY KEY (event_id)
);
CREATE INDEX audit_by_time ON audit (organisation_id, occurred_at_ns);
CREATE TABLE data_exports (
  organisation_id TEXT NOT NULL,
  id TEXT NOT NULL,
  requested_by TEXT NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (organisation_id, id)
);
CREATE INDEX data_exports_by_requester ON data_exports (organisation_id, requested_by, id);
CREATE INDEX sessions_by_expiry ON sessions (expires_ns);
CREATE INDEX login_attempts_by_expiry ON login_attempts (expires_ns);
CREATE INDEX outbox_by_expiry ON outbox (expires_ns);
CREATE INDEX processed_events_by_expiry ON processed_events (expires_ns);
CREATE INDEX jobs_by_expiry ON jobs (expires_ns);
CREATE INDEX unpublished_jobs_by_expiry ON unpublished_jobs (expires_ns);
CREATE INDEX job_keys_by_expiry ON job_keys (expires_ns);
CREATE INDEX audit_by_expiry ON audit (expires_ns);
CREATE INDEX login_flows_by_expiry ON login_flows (expires_ns);
CREATE INDEX leases_by_expiry ON leases (expires_ns);
