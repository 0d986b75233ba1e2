-- The calls still open, for the regular sweep of calls that were never closed.

CREATE INDEX calls_open ON calls (started_at) WHERE ended_at IS NULL;
