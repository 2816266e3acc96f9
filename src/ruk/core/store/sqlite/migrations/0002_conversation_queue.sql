CREATE TABLE conversation_queue (
  organisation_id TEXT NOT NULL,
  conversation_id TEXT NOT NULL,
  id TEXT NOT NULL,
  started_run_id TEXT,
  body TEXT NOT NULL,
  PRIMARY KEY (organisation_id, conversation_id, id)
);
CREATE TABLE conversation_queue_state (
  organisation_id TEXT NOT NULL,
  conversation_id TEXT NOT NULL,
  paused_reason TEXT NOT NULL,
  PRIMARY KEY (organisation_id, conversation_id)
);
CREATE TABLE conversation_forks (
  organisation_id TEXT NOT NULL,
  conversation_id TEXT NOT NULL,
  fork_seq INTEGER NOT NULL,
  variant INTEGER NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (organisation_id, conversation_id, fork_seq, variant)
);
CREATE TABLE conversation_feedback (
  organisation_id TEXT NOT NULL,
  conversation_id TEXT NOT NULL,
  message_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (organisation_id, conversation_id, message_id, user_id)
);
