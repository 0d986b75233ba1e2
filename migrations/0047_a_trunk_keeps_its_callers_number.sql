-- A trunk's callerid replaced the caller of every call that came in over it: Asterisk puts an
-- endpoint's callerid over the From of the calls it receives from that endpoint, so a provider's
-- call from a mobile number was looked up, logged, offered for callback and stored as the
-- company's own number. It never reached the calls going out either (the From of a call out is
-- the calling channel's number): the dial plan sets the trunk's outbound caller on the way out.
CREATE OR REPLACE VIEW ps_endpoints AS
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
       (realtime_text(display_name) || ' <' || extension || '>')::varchar AS callerid,
       realtime_text(extension || '@quolix')                AS mailboxes,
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
       NULL::varchar                                        AS auth,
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
       NULL::varchar                                        AS callerid,
       NULL::varchar                                        AS mailboxes,
       NULL::varchar                                        AS subscribe_context,
       NULL::varchar                                        AS outbound_proxy,
       NULL::varchar                                        AS accountcode,
       NULL::varchar                                        AS language,
       realtime_text(NULLIF(from_user, ''))                 AS from_user,
       name::varchar                                        AS outbound_auth
  FROM trunks
 WHERE is_active;
