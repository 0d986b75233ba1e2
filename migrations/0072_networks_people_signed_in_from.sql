-- The networks a person has signed in from (an address, or an IPv6 /64, as refusals are counted).
-- A later sign-in of that person from one of them has places of the person's own on the way to
-- the password check, so that a flood of guesses at the name from elsewhere does not keep them
-- out of the office they work in, on a browser they have not used before.
CREATE TABLE sign_in_networks (
    user_id bigint      NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    network text        NOT NULL,
    used_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (user_id, network)
);
