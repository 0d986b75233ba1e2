-- Callers in a queue may ask to be called back instead of waiting; the queue then hands the
-- key press to the call-back context.

ALTER TABLE call_queues ADD COLUMN offer_callback boolean NOT NULL DEFAULT false;

CREATE TABLE callbacks (
    id       bigserial   NOT NULL PRIMARY KEY,
    queue    text        NOT NULL,
    number   text        NOT NULL,
    asked_at timestamptz NOT NULL DEFAULT now(),
    attempts integer     NOT NULL DEFAULT 0,
    last_try timestamptz,
    done_at  timestamptz,
    outcome  text        NOT NULL DEFAULT ''
);
CREATE INDEX callbacks_open ON callbacks (asked_at) WHERE done_at IS NULL;

CREATE OR REPLACE VIEW queues AS
SELECT number::varchar            AS name,
       strategy::varchar          AS strategy,
       seconds                    AS timeout,
       NULLIF(max_wait, 0)        AS timeoutrestart,
       'no'::varchar              AS ringinuse,
       COALESCE((SELECT value FROM settings WHERE key = 'hold_music'), '')::varchar AS musicclass,
       'yes'::varchar             AS autofill,
       'strict'::varchar          AS joinempty,
       'no'::varchar              AS leavewhenempty,
       (CASE WHEN announce_position THEN 'yes' ELSE 'no' END)::varchar AS "announce-position",
       (CASE WHEN announce_holdtime THEN 'yes' ELSE 'no' END)::varchar AS "announce-holdtime",
       CASE WHEN announce_position OR announce_holdtime THEN announce_every ELSE 0 END
                                  AS "announce-frequency",
       (CASE WHEN offer_callback THEN 'quolix-callback' ELSE '' END)::varchar AS context
  FROM call_queues
 WHERE is_active;
