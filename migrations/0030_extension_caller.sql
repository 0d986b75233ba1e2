-- The extension's own caller number on the way out; empty uses the route's.

ALTER TABLE endpoints ADD COLUMN outbound_caller text NOT NULL DEFAULT '';
