-- Voicemail: a switch for the installation, how long messages stay, and every phone naming its
-- own mailbox so that its message lamp follows it.

INSERT INTO settings (key, value) VALUES ('voicemail', 'none') ON CONFLICT DO NOTHING;
INSERT INTO retention (subject, days) VALUES ('voicemail', 180) ON CONFLICT DO NOTHING;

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
       (display_name || ' <' || extension || '>')::varchar  AS callerid,
       (extension || '@quolix')::varchar                    AS mailboxes,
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
