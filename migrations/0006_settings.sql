-- What the installation decides at run time, as key and value texts.

CREATE TABLE settings (
    key   text NOT NULL PRIMARY KEY,
    value text NOT NULL
);

INSERT INTO settings (key, value) VALUES
    ('office_hours', '09:00-16:59,mon-fri,*,*'),
    ('inbound_target', '00')
ON CONFLICT DO NOTHING;
