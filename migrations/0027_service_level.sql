-- The seconds within which a queue means to answer, for its service level.

ALTER TABLE call_queues ADD COLUMN service_seconds integer NOT NULL DEFAULT 20;
