-- The installation's own phonebook. Numbers are stored as digits alone, so that a number is
-- found however it arrives.

CREATE TABLE contacts (
    number  text NOT NULL PRIMARY KEY,
    name    text NOT NULL,
    company text NOT NULL DEFAULT ''
);
