-- How long each kind of thing is kept, in days; 0 keeps it for ever.

CREATE TABLE retention (
    subject text    NOT NULL PRIMARY KEY,
    days    integer NOT NULL
);

INSERT INTO retention (subject, days) VALUES
    ('calls', 365),
    ('app_tokens', 365)
ON CONFLICT DO NOTHING;
