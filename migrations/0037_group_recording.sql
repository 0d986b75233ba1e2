-- Recording decided per ring group; empty follows the installation's setting.

ALTER TABLE ring_groups ADD COLUMN record_calls text NOT NULL DEFAULT '';
