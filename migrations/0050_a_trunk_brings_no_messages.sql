-- A SIP MESSAGE from a trunk ran the trunk's context: its number's block, the schedule, and Dial
-- on the message itself, so that anybody who could have the provider send a message to an
-- inbound number rang the office's phones with it. A trunk's messages go to a context the dial
-- plan never has: Asterisk finds no extension for them and refuses each as not found.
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
       realtime_text(callerid_name(display_name) || ' <' || extension || '>') AS callerid,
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
       'quolix-no-messages'::varchar                        AS message_context,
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
