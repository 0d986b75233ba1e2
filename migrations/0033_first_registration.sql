-- When a phone first registered as this extension; stamped once and never cleared.

ALTER TABLE endpoints ADD COLUMN registered_at timestamptz;
