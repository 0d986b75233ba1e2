-- How calls leave: dial-plan patterns, each on a trunk, tried in order of position.

CREATE TABLE outbound_routes (
    pattern    text    NOT NULL PRIMARY KEY,
    trunk_name text    NOT NULL REFERENCES trunks (name) ON DELETE CASCADE,
    caller_id  text    NOT NULL DEFAULT '',
    position   integer NOT NULL DEFAULT 100,
    note       text    NOT NULL DEFAULT '',
    is_active  boolean NOT NULL DEFAULT true
);
CREATE INDEX outbound_routes_order ON outbound_routes (position, pattern);
