-- What a caller to this number hears outside the hours; empty plays the usual one.

ALTER TABLE inbound_routes ADD COLUMN announcement text NOT NULL DEFAULT '';
