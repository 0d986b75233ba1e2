-- Queue priority of calls to this number; higher is served first.

ALTER TABLE inbound_routes ADD COLUMN priority integer NOT NULL DEFAULT 0;
