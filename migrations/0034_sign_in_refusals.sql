-- Every refused sign-in, so that repeated guessing against one account or from one address can
-- be slowed down. username is what was typed, whether or not such a user exists.

CREATE TABLE sign_in_refusals (
    id         bigserial   NOT NULL PRIMARY KEY,
    username   text        NOT NULL,
    address    text        NOT NULL,
    refused_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX sign_in_refusals_by_account ON sign_in_refusals (username, refused_at);
CREATE INDEX sign_in_refusals_by_address ON sign_in_refusals (address, refused_at);
