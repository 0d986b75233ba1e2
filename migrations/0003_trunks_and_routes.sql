-- Trunks to providers, the numbers that arrive on them, and ring groups. To Asterisk a trunk is
-- an endpoint like a phone, so the realtime views now list the active trunks after the phones;
-- their column lists change, so they are dropped and made again within this transaction.

CREATE TABLE trunks (
    name            text    NOT NULL PRIMARY KEY,
    host            text    NOT NULL,
    username        text    NOT NULL,
    secret          text    NOT NULL,
    from_user       text    NOT NULL DEFAULT '',
    outbound_caller text    NOT NULL DEFAULT '',
    registers       boolean NOT NULL DEFAULT true,
    is_active       boolean NOT NULL DEFAULT true
);

-- The empty did is the catch-all for numbers not listed.
CREATE TABLE inbound_routes (
    did       text    NOT NULL PRIMARY KEY,
    target    text    NOT NULL,
    is_active boolean NOT NULL DEFAULT true
);

CREATE TABLE ring_groups (
    number    text    NOT NULL PRIMARY KEY,
    label     text    NOT NULL DEFAULT '',
    seconds   integer NOT NULL DEFAULT 30,
    is_active boolean NOT NULL DEFAULT true
);

CREATE TABLE ring_group_members (
    group_number text    NOT NULL REFERENCES ring_groups (number) ON DELETE CASCADE,
    extension    text    NOT NULL REFERENCES endpoints (extension) ON DELETE CASCADE,
    position     integer NOT NULL DEFAULT 0,
    PRIMARY KEY (group_number, extension)
);

DROP VIEW ps_endpoints;
DROP VIEW ps_auths;
DROP VIEW ps_aors;

CREATE VIEW ps_auths AS
SELECT extension::varchar  AS id,
       'userpass'::varchar AS auth_type,
       extension::varchar  AS username,
       secret::varchar     AS password
  FROM endpoints
UNION ALL
SELECT name::varchar       AS id,
       'userpass'::varchar AS auth_type,
       username::varchar   AS username,
       secret::varchar     AS password
  FROM trunks
 WHERE is_active;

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
  FROM endpoints
UNION ALL
SELECT name::varchar                 AS id,
       1                             AS max_contacts,
       'no'::varchar                 AS remove_existing,
       60                            AS qualify_frequency,
       ('sip:' || host)::varchar     AS contact,
       NULL::integer                 AS default_expiration,
       NULL::varchar                 AS mailboxes,
       NULL::integer                 AS minimum_expiration,
       NULL::integer                 AS maximum_expiration,
       NULL::varchar                 AS authenticate_qualify,
       NULL::varchar                 AS outbound_proxy,
       NULL::varchar                 AS support_path,
       NULL::double precision        AS qualify_timeout,
       NULL::varchar                 AS voicemail_extension,
       NULL::varchar                 AS remove_unavailable,
       NULL::varchar                 AS qualify_2xx_only
  FROM trunks
 WHERE is_active;

-- A caller from outside lands in the inbound context, never in the phones' one.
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
       NULL::varchar                                        AS language,
       NULL::varchar                                        AS from_user,
       NULL::varchar                                        AS outbound_auth
  FROM endpoints
UNION ALL
SELECT name::varchar                                        AS id,
       'transport-udp'::varchar                             AS transport,
       name::varchar                                        AS aors,
       name::varchar                                        AS auth,
       'quolix-inbound'::varchar                            AS context,
       'all'::varchar                                       AS disallow,
       'ulaw,alaw,g722'::varchar                            AS allow,
       'no'::varchar                                        AS direct_media,
       NULL::varchar                                        AS message_context,
       'yes'::varchar                                       AS rtp_symmetric,
       'yes'::varchar                                       AS force_rport,
       'yes'::varchar                                       AS rewrite_contact,
       NULLIF(outbound_caller, '')::varchar                 AS callerid,
       NULL::varchar                                        AS mailboxes,
       NULL::varchar                                        AS subscribe_context,
       NULL::varchar                                        AS outbound_proxy,
       NULL::varchar                                        AS accountcode,
       NULL::varchar                                        AS language,
       NULLIF(from_user, '')::varchar                       AS from_user,
       name::varchar                                        AS outbound_auth
  FROM trunks
 WHERE is_active;

-- The system registers at the providers of the active trunks that want it; phones register to
-- the system, never the reverse.
CREATE VIEW ps_registrations AS
SELECT name::varchar                              AS id,
       'transport-udp'::varchar                   AS transport,
       name::varchar                              AS outbound_auth,
       ('sip:' || host)::varchar                  AS server_uri,
       ('sip:' || username || '@' || host)::varchar AS client_uri,
       NULL::varchar                              AS contact_user,
       60                                         AS retry_interval,
       600                                        AS forbidden_retry_interval,
       3600                                       AS expiration,
       'no'::varchar                              AS line,
       NULL::varchar                              AS endpoint
  FROM trunks
 WHERE is_active AND registers;
