-- Trunk names, comma-separated, tried in order when a route's own trunk is unavailable or
-- congested.

ALTER TABLE outbound_routes ADD COLUMN fallback_trunks text NOT NULL DEFAULT '';
