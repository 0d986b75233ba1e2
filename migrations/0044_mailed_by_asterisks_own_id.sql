-- A mailed message is remembered by Asterisk's own id of the message, which stays with it when
-- Asterisk renumbers the slots. Rows already there get the slot, "@" and the time it was left,
-- which matches no real id, so a message still waiting is mailed once more after this upgrade.

ALTER TABLE messages_mailed DROP CONSTRAINT messages_mailed_pkey;
ALTER TABLE messages_mailed ADD COLUMN recording text NOT NULL DEFAULT '';
UPDATE messages_mailed SET recording = id || '@' || left_epoch;
ALTER TABLE messages_mailed DROP COLUMN id;
ALTER TABLE messages_mailed DROP COLUMN left_epoch;
ALTER TABLE messages_mailed ADD PRIMARY KEY (extension, recording);
