-- Plugins, known by the fingerprint of their token, with the scopes they were given.

CREATE TABLE plugins (
    name         text        NOT NULL PRIMARY KEY,
    fingerprint  text        NOT NULL UNIQUE,
    scopes       text[]      NOT NULL DEFAULT '{}',
    created_at   timestamptz NOT NULL DEFAULT now(),
    last_seen_at timestamptz,
    is_active    boolean     NOT NULL DEFAULT true
);

INSERT INTO retention (subject, days) VALUES ('plugins', 365) ON CONFLICT DO NOTHING;
