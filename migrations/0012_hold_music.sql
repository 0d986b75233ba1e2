-- Queues play the installation's hold music. The setting is read by a subquery, so one row
-- serves every queue; a missing row means silence.

CREATE OR REPLACE VIEW queues AS
SELECT number::varchar            AS name,
       strategy::varchar          AS strategy,
       seconds                    AS timeout,
       NULLIF(max_wait, 0)        AS timeoutrestart,
       'no'::varchar              AS ringinuse,
       COALESCE((SELECT value FROM settings WHERE key = 'hold_music'), '')::varchar AS musicclass,
       'yes'::varchar             AS autofill,
       'strict'::varchar          AS joinempty,
       'strict'::varchar          AS leavewhenempty
  FROM call_queues
 WHERE is_active;
