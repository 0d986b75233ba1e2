-- Callers waiting in a queue may hear their position and the expected wait, every
-- announce_every seconds; with neither announcement on, nothing is announced.

ALTER TABLE call_queues ADD COLUMN announce_position boolean NOT NULL DEFAULT false;
ALTER TABLE call_queues ADD COLUMN announce_holdtime boolean NOT NULL DEFAULT false;
ALTER TABLE call_queues ADD COLUMN announce_every integer NOT NULL DEFAULT 60;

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
                                  AS "announce-frequency"
  FROM call_queues
 WHERE is_active;
