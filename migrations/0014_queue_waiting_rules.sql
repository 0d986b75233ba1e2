-- A caller who has joined a queue stays until answered, until giving up, or until the queue's
-- own longest wait runs out, even when every agent leaves meanwhile.

CREATE OR REPLACE VIEW queues AS
SELECT number::varchar            AS name,
       strategy::varchar          AS strategy,
       seconds                    AS timeout,
       NULLIF(max_wait, 0)        AS timeoutrestart,
       'no'::varchar              AS ringinuse,
       COALESCE((SELECT value FROM settings WHERE key = 'hold_music'), '')::varchar AS musicclass,
       'yes'::varchar             AS autofill,
       'strict'::varchar          AS joinempty,
       'no'::varchar              AS leavewhenempty
  FROM call_queues
 WHERE is_active;
