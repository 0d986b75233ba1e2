-- Recording decided per extension and per queue (empty follows the installation's setting), and
-- recordings made because somebody asked for one during the call.

ALTER TABLE endpoints ADD COLUMN record_calls text NOT NULL DEFAULT '';
ALTER TABLE call_queues ADD COLUMN record_calls text NOT NULL DEFAULT '';
ALTER TABLE recordings ADD COLUMN on_request boolean NOT NULL DEFAULT false;
