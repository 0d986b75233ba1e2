-- What happened to a caller in a queue: which queue, how long the wait, and whether they gave up.

ALTER TABLE calls ADD COLUMN queue text;
ALTER TABLE calls ADD COLUMN waited_ms bigint;
ALTER TABLE calls ADD COLUMN abandoned boolean NOT NULL DEFAULT false;

CREATE INDEX calls_queue ON calls (queue, started_at) WHERE queue IS NOT NULL;
