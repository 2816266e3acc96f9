CREATE TABLE push_subscriptions (
  organisation_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  subscription_id TEXT NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (organisation_id, user_id, subscription_id)
);
