-- The day a report last went out is now kept apart from the day one was last attempted. Until
-- now the one day stood for both, so an installation that has it starts with the same day for
-- the new key.

INSERT INTO settings (key, value)
SELECT 'report_out_at', value
  FROM settings
 WHERE key = 'report_sent_at'
ON CONFLICT DO NOTHING;
