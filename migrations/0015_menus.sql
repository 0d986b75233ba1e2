-- Menus: an announcement during which a caller presses a key, and where each key leads.

CREATE TABLE menus (
    number         text    NOT NULL PRIMARY KEY,
    label          text    NOT NULL DEFAULT '',
    announcement   text    NOT NULL,
    seconds        integer NOT NULL DEFAULT 5,
    timeout_target text    NOT NULL DEFAULT '',
    invalid_target text    NOT NULL DEFAULT '',
    is_active      boolean NOT NULL DEFAULT true
);

-- digit is one key, "*" and "#" included; target is any number the system reaches.
CREATE TABLE menu_choices (
    menu_number text NOT NULL REFERENCES menus (number) ON DELETE CASCADE,
    digit       text NOT NULL,
    target      text NOT NULL,
    label       text NOT NULL DEFAULT '',
    PRIMARY KEY (menu_number, digit)
);
