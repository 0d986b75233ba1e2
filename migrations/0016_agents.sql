-- Agents sign in and out of queues and pause. A member who signed out is not in the queue at
-- all; a paused member stays and is reported as paused.

ALTER TABLE call_queue_members ADD COLUMN signed_in boolean NOT NULL DEFAULT true;
ALTER TABLE call_queue_members ADD COLUMN paused boolean NOT NULL DEFAULT false;
ALTER TABLE call_queue_members ADD COLUMN pause_reason text NOT NULL DEFAULT '';

CREATE OR REPLACE VIEW queue_members AS
SELECT queue_number::varchar            AS queue_name,
       ('PJSIP/' || extension)::varchar AS interface,
       extension::varchar               AS membername,
       position                         AS penalty,
       CASE WHEN paused THEN 1 ELSE 0 END AS paused,
       ('PJSIP/' || extension)::varchar AS uniqueid
  FROM call_queue_members
 WHERE signed_in;
