-- A trunk switched off stayed registered at its provider: its registration left Asterisk together
-- with its credentials, so the un-REGISTER Asterisk sends when a registration goes was challenged
-- and could not be answered, and the provider kept sending calls to a trunk the office no longer
-- knows. The credentials of a trunk that is off stay, so it un-registers; nothing but a trunk's
-- own registration names them.
CREATE OR REPLACE VIEW ps_auths AS
SELECT extension::varchar       AS id,
       'userpass'::varchar      AS auth_type,
       realtime_text(extension) AS username,
       realtime_text(secret)    AS password
  FROM endpoints
UNION ALL
SELECT name::varchar            AS id,
       'userpass'::varchar      AS auth_type,
       realtime_text(username)  AS username,
       realtime_text(secret)    AS password
  FROM trunks;
