-- A trunk whose provider is away keeps trying to register for a day, a minute apart, instead of
-- giving up after a handful of attempts. The column joins the timing settings, so the view is
-- dropped and made again within this transaction.

DROP VIEW ps_registrations;

CREATE VIEW ps_registrations AS
SELECT name::varchar                                AS id,
       'transport-udp'::varchar                     AS transport,
       name::varchar                                AS outbound_auth,
       ('sip:' || host)::varchar                    AS server_uri,
       ('sip:' || username || '@' || host)::varchar AS client_uri,
       NULL::varchar                                AS contact_user,
       60                                           AS retry_interval,
       600                                          AS forbidden_retry_interval,
       3600                                         AS expiration,
       1440                                         AS max_retries,
       'no'::varchar                                AS line,
       NULL::varchar                                AS endpoint
  FROM trunks
 WHERE is_active AND registers;
