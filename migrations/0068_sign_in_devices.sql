-- The browsers a person has signed in from. Each keeps a token in its device cookie, and only
-- the token's fingerprint is kept here. A sign-in from such a browser under its person's name is
-- counted by the device rather than by its network, so that guesses made elsewhere and a flood
-- of strangers do not keep the person out.

CREATE TABLE sign_in_devices (
    fingerprint text        NOT NULL PRIMARY KEY,
    user_id     bigint      NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    created_at  timestamptz NOT NULL DEFAULT now(),
    expires_at  timestamptz NOT NULL
);
CREATE INDEX sign_in_devices_by_user ON sign_in_devices (user_id, created_at);
