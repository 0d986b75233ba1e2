-- Where a plugin is called: call events, the front page, number lookups. The hook secret is
-- what the system presents to the plugin, so it is stored readable.

ALTER TABLE plugins ADD COLUMN events_url text NOT NULL DEFAULT '';
ALTER TABLE plugins ADD COLUMN surface_url text NOT NULL DEFAULT '';
ALTER TABLE plugins ADD COLUMN lookup_url text NOT NULL DEFAULT '';
ALTER TABLE plugins ADD COLUMN hook_secret text NOT NULL DEFAULT '';
