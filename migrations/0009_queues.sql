-- Call queues and their agents, and the realtime views through which Asterisk's queue
-- application reads them.

CREATE TABLE call_queues (
    number    text    NOT NULL PRIMARY KEY,
    label     text    NOT NULL DEFAULT '',
    strategy  text    NOT NULL DEFAULT 'ringall',
    seconds   integer NOT NULL DEFAULT 20,
    max_wait  integer NOT NULL DEFAULT 0,
    is_active boolean NOT NULL DEFAULT true
);

CREATE TABLE call_queue_members (
    queue_number text    NOT NULL REFERENCES call_queues (number) ON DELETE CASCADE,
    extension    text    NOT NULL REFERENCES endpoints (extension) ON DELETE CASCADE,
    position     integer NOT NULL DEFAULT 0,
    PRIMARY KEY (queue_number, extension)
);

-- Nobody joins a queue that no agent can take.
CREATE VIEW queues AS
SELECT number::varchar            AS name,
       strategy::varchar          AS strategy,
       seconds                    AS timeout,
       NULLIF(max_wait, 0)        AS timeoutrestart,
       'no'::varchar              AS ringinuse,
       NULL::varchar              AS musicclass,
       'yes'::varchar             AS autofill,
       'strict'::varchar          AS joinempty,
       'strict'::varchar          AS leavewhenempty
  FROM call_queues
 WHERE is_active;

CREATE VIEW queue_members AS
SELECT queue_number::varchar          AS queue_name,
       ('PJSIP/' || extension)::varchar AS interface,
       extension::varchar             AS membername,
       position                       AS penalty,
       0                              AS paused,
       ('PJSIP/' || extension)::varchar AS uniqueid
  FROM call_queue_members;
