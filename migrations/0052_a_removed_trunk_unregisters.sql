-- A removed trunk stayed registered at its provider: its credentials went with its row, so the
-- un-REGISTER Asterisk sends when the registration goes was challenged and could not be answered,
-- and the provider kept sending calls to a trunk the office no longer knows. A removed trunk's
-- credentials now stay for ten minutes, long enough for the routing applied after the removal to
-- un-register with them; nothing but the trunk's own registration names them, and a trunk of the
-- same name made meanwhile has its own.
CREATE TABLE trunks_leaving (
    name     text        NOT NULL PRIMARY KEY,
    username text        NOT NULL,
    secret   text        NOT NULL,
    left_at  timestamptz NOT NULL DEFAULT now()
);

CREATE FUNCTION keep_leaving_trunk() RETURNS trigger
    LANGUAGE plpgsql
AS $$ BEGIN
    DELETE FROM trunks_leaving WHERE left_at < now() - interval '10 minutes';
    INSERT INTO trunks_leaving (name, username, secret) VALUES (OLD.name, OLD.username, OLD.secret)
        ON CONFLICT (name) DO UPDATE SET username = EXCLUDED.username, secret = EXCLUDED.secret, left_at = now();
    RETURN OLD;
END $$;

CREATE TRIGGER trunks_keep_leaving AFTER DELETE ON trunks
    FOR EACH ROW EXECUTE FUNCTION keep_leaving_trunk();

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
  FROM trunks
UNION ALL
SELECT name::varchar            AS id,
       'userpass'::varchar      AS auth_type,
       realtime_text(username)  AS username,
       realtime_text(secret)    AS password
  FROM trunks_leaving
 WHERE left_at > now() - interval '10 minutes'
   AND NOT EXISTS (SELECT 1 FROM trunks WHERE trunks.name = trunks_leaving.name);
