-- Calls whose audio stops are hung up: after 30 seconds without media, or 300 while on hold.
-- The new columns sit among the media settings, so the view is dropped and made again within
-- this transaction.

DROP VIEW ps_endpoints;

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
       30                                                   AS rtp_timeout,
       300                                                  AS rtp_timeout_hold,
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
       30                                                   AS rtp_timeout,
       300                                                  AS rtp_timeout_hold,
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
