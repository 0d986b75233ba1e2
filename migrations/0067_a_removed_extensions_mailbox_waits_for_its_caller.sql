-- An extension removed while a caller was leaving a message in its mailbox took the mailbox's
-- folder from under the recording: the message was lost and Asterisk logged errors. Such a
-- mailbox is listed here instead, and goes once no message is being recorded into it.
CREATE TABLE mailboxes_leaving (
    extension text        PRIMARY KEY,
    left_at   timestamptz NOT NULL DEFAULT now()
);
