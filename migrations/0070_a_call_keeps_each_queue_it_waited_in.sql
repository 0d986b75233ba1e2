-- Each queue a call waited in, with its own share of the wait and whether an agent there took the
-- call or the caller gave up there: a call that goes on from one queue to another counts in both.
-- A call written down before has none, and counts in its one queue. And the ring group, queue or
-- menu a call came back to, which ended it the closed way.

ALTER TABLE calls ADD COLUMN queue_stays jsonb;
ALTER TABLE calls ADD COLUMN circle text;

-- A call looked for by a queue it waited in.
CREATE INDEX calls_queue_stays ON calls USING gin (queue_stays jsonb_path_ops);
