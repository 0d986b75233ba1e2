-- A person's known device keeps its place while it is used: a browser that signs in from
-- elsewhere takes the place of one unused for longer than a session lasts, never of one in use.
ALTER TABLE sign_in_devices ADD COLUMN used_at timestamptz;
UPDATE sign_in_devices SET used_at = created_at;
ALTER TABLE sign_in_devices ALTER COLUMN used_at SET NOT NULL, ALTER COLUMN used_at SET DEFAULT now();

-- A person's sessions are bounded, the oldest going first; they are found by person.
CREATE INDEX sessions_by_user ON sessions (user_id, created_at);
