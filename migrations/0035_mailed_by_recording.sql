-- Asterisk reuses a message slot once the message in it is gone, so a slot alone does not name a
-- message: the time it was left joins the key. Rows already there get 0, which matches no real
-- message, so a message still waiting is mailed once more after this upgrade.

ALTER TABLE messages_mailed ADD COLUMN left_epoch bigint NOT NULL DEFAULT 0;
ALTER TABLE messages_mailed DROP CONSTRAINT messages_mailed_pkey;
ALTER TABLE messages_mailed ADD PRIMARY KEY (extension, id, left_epoch);
