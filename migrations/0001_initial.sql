-- The first schema: extensions with their phone accounts, the registrations Asterisk writes,
-- the people who sign in and their sessions, the call records, and the realtime views through
-- which Asterisk reads the extensions.

CREATE TABLE endpoints (
    extension    text        NOT NULL PRIMARY KEY,
    display_name text        NOT NULL DEFAULT '',
    secret       text        NOT NULL,
    wake_driver  text        NOT NULL DEFAULT 'ruvato-gateway'
                             CHECK (wake_driver IN ('ruvato-gateway', 'none')),
    mobile       boolean     NOT NULL DEFAULT false,
    created_at   timestamptz NOT NULL DEFAULT now()
);

COMMENT ON COLUMN endpoints.wake_driver IS
    'ruvato-gateway = woken through the default service; none = deliberately never woken';

-- Asterisk's own table of registrations, shaped as its realtime driver writes it.
CREATE TABLE ps_contacts (
    id                   varchar(255) NOT NULL PRIMARY KEY,
    uri                  varchar(511),
    expiration_time      bigint,
    qualify_frequency    integer,
    outbound_proxy       varchar(255),
    path                 text,
    user_agent           varchar(255),
    endpoint             varchar(255),
    reg_server           varchar(255),
    authenticate_qualify varchar(5),
    via_addr             varchar(40),
    via_port             integer,
    call_id              varchar(255),
    prune_on_boot        varchar(5),
    qualify_timeout      double precision,
    qualify_2xx_only     varchar(5)
);

CREATE TABLE users (
    id            bigserial   NOT NULL PRIMARY KEY,
    username      text        NOT NULL UNIQUE,
    password_hash text        NOT NULL,
    created_at    timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE sessions (
    fingerprint text        NOT NULL PRIMARY KEY,
    user_id     bigint      NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    created_at  timestamptz NOT NULL DEFAULT now(),
    expires_at  timestamptz NOT NULL
);

-- One row per call, keyed by Asterisk's linked id and written on every event of the call.
CREATE TABLE calls (
    id                  text        NOT NULL PRIMARY KEY,
    pbx_domain          text        NOT NULL,
    from_number         text,
    dialled             text,
    answered_by         text,
    started_at          timestamptz NOT NULL,
    ringing_at          timestamptz,
    channel_answered_at timestamptz,
    human_answered_at   timestamptz,
    ended_at            timestamptz,
    hangup_cause        text,
    ring_ms             bigint,
    talk_ms             bigint
);

CREATE VIEW ps_auths AS
SELECT extension::varchar  AS id,
       'userpass'::varchar AS auth_type,
       extension::varchar  AS username,
       secret::varchar     AS password
  FROM endpoints;

-- A mobile phone comes back on a new address after every wake-up, so it keeps one contact and a
-- new registration replaces the old one; a phone that is woken is never qualified, because a
-- sleeping app answers no OPTIONS.
CREATE VIEW ps_aors AS
SELECT extension::varchar                                        AS id,
       CASE WHEN mobile THEN 1 ELSE 10 END                       AS max_contacts,
       (CASE WHEN mobile THEN 'yes' ELSE 'no' END)::varchar      AS remove_existing,
       CASE WHEN wake_driver = 'none' THEN 60 ELSE 0 END         AS qualify_frequency,
       NULL::varchar                                             AS contact,
       NULL::integer                                             AS default_expiration,
       NULL::varchar                                             AS mailboxes,
       NULL::integer                                             AS minimum_expiration,
       NULL::integer                                             AS maximum_expiration,
       NULL::varchar                                             AS authenticate_qualify,
       NULL::varchar                                             AS outbound_proxy,
       NULL::varchar                                             AS support_path,
       NULL::double precision                                    AS qualify_timeout,
       NULL::varchar                                             AS voicemail_extension,
       NULL::varchar                                             AS remove_unavailable,
       NULL::varchar                                             AS qualify_2xx_only
  FROM endpoints;

CREATE VIEW ps_endpoints AS
SELECT extension::varchar                                   AS id,
       'transport-udp'::varchar                             AS transport,
       extension::varchar                                   AS aors,
       extension::varchar                                   AS auth,
       'quolix-internal'::varchar                           AS context,
       'all'::varchar                                       AS disallow,
       'ulaw,alaw,g722'::varchar                            AS allow,
       'no'::varchar                                        AS direct_media,
       'quolix-messages'::varchar                           AS message_context,
       'yes'::varchar                                       AS rtp_symmetric,
       'yes'::varchar                                       AS force_rport,
       'yes'::varchar                                       AS rewrite_contact,
       (display_name || ' <' || extension || '>')::varchar  AS callerid,
       NULL::varchar                                        AS mailboxes,
       NULL::varchar                                        AS subscribe_context,
       NULL::varchar                                        AS outbound_proxy,
       NULL::varchar                                        AS accountcode,
       NULL::varchar                                        AS language
  FROM endpoints;

CREATE INDEX ps_contacts_endpoint ON ps_contacts (endpoint);
CREATE INDEX sessions_expiry ON sessions (expires_at);
CREATE INDEX calls_started_at ON calls (started_at DESC);
CREATE INDEX calls_dialled ON calls (dialled);
