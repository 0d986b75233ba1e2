-- A line somebody joined their caller to before anybody answered it (an attended transfer while it
-- still waited or rang) became the caller's: its record names the caller's call, and keeps no
-- queue, as its wait there was the caller's.
ALTER TABLE calls ADD COLUMN taken_over_by text;

-- A removed extension's number made again for somebody new while a caller still leaves a message
-- for the one removed: the message is still the removed one's. The moment the number was taken
-- again tells the messages apart: one begun before it was left for the removed extension.
ALTER TABLE mailboxes_leaving ADD COLUMN taken_again_at timestamptz;
