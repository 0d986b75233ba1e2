-- Asterisk removes a contact whose registration ran out, unless it cannot reach the database:
-- then the row stays, and a phone whose registration expired long ago still read as registered.
-- A contact counts while its expiration time (seconds since 1970, as Asterisk writes it) is
-- ahead; one without an expiration time has not been given one to run out. The view names the
-- endpoint of each contact that counts.
CREATE VIEW registered_contacts AS
SELECT endpoint
  FROM ps_contacts
 WHERE expiration_time IS NULL OR expiration_time > extract(epoch FROM now());
