-- Business hours become named schedules, one per inbound number. The installation-wide hours
-- and closed announcement move into the schedule "Standard", which every existing number keeps.

CREATE TABLE schedules (
    name                text NOT NULL PRIMARY KEY,
    hours               text NOT NULL,
    closed_announcement text NOT NULL DEFAULT 'vm-goodbye',
    closed_target       text NOT NULL DEFAULT ''
);

INSERT INTO schedules (name, hours, closed_announcement)
VALUES ('Standard',
        COALESCE((SELECT value FROM settings WHERE key = 'office_hours'),
                 '09:00-16:59,mon-fri,*,*'),
        COALESCE(NULLIF((SELECT value FROM settings WHERE key = 'closed_announcement'), ''),
                 'vm-goodbye'))
ON CONFLICT DO NOTHING;

DELETE FROM settings WHERE key IN ('office_hours', 'closed_announcement');

-- No referential action: a schedule cannot go while a number still keeps it.
ALTER TABLE inbound_routes
    ADD COLUMN schedule text NOT NULL DEFAULT 'Standard' REFERENCES schedules (name);
