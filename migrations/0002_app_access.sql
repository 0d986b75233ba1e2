-- Administrators, the person an extension belongs to, and phones paired to a person.

ALTER TABLE users ADD COLUMN is_admin boolean NOT NULL DEFAULT false;

ALTER TABLE endpoints ADD COLUMN user_id bigint REFERENCES users (id) ON DELETE SET NULL;
CREATE INDEX endpoints_user ON endpoints (user_id);

-- A paired phone is known by the fingerprint of its token, never by the token itself.
CREATE TABLE app_tokens (
    fingerprint  text        NOT NULL PRIMARY KEY,
    user_id      bigint      NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    label        text        NOT NULL DEFAULT '',
    created_at   timestamptz NOT NULL DEFAULT now(),
    last_seen_at timestamptz
);
CREATE INDEX app_tokens_user ON app_tokens (user_id);
