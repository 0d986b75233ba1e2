-- Recorded calls. call_id is deliberately not a foreign key: a recording outlives the deletion
-- of its call record.

CREATE TABLE recordings (
    call_id    text        NOT NULL PRIMARY KEY,
    file       text        NOT NULL,
    started_at timestamptz NOT NULL DEFAULT now(),
    bytes      bigint      NOT NULL DEFAULT 0
);
CREATE INDEX recordings_started ON recordings (started_at);

INSERT INTO retention (subject, days) VALUES ('recordings', 90) ON CONFLICT DO NOTHING;
INSERT INTO settings (key, value) VALUES ('record_calls', 'none') ON CONFLICT DO NOTHING;
