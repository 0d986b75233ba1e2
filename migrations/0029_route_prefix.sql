-- Rewriting the dialled number on the way out: digits taken off the front, then a prefix put in
-- front of what is left.

ALTER TABLE outbound_routes ADD COLUMN strip integer NOT NULL DEFAULT 0;
ALTER TABLE outbound_routes ADD COLUMN prepend text NOT NULL DEFAULT '';
