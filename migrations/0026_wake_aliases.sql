-- The alias a phone last registered with, kept per extension so that a sleeping phone can still
-- be woken.

CREATE TABLE wake_aliases (
    extension text        NOT NULL PRIMARY KEY,
    alias     text        NOT NULL,
    seen_at   timestamptz NOT NULL DEFAULT now()
);
