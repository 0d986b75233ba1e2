-- Days off, and what callers hear when nobody is there or while they wait.

-- spec is a time span in Asterisk's notation: times, days of the week, days of the month,
-- months. An empty announcement plays the ordinary closed announcement.
CREATE TABLE holidays (
    name         text    NOT NULL PRIMARY KEY,
    spec         text    NOT NULL,
    announcement text    NOT NULL DEFAULT '',
    is_active    boolean NOT NULL DEFAULT true
);

INSERT INTO settings (key, value) VALUES
    ('closed_announcement', 'vm-goodbye'),
    ('hold_music', '')
ON CONFLICT DO NOTHING;
