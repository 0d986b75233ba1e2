-- A caller who was leaving a message when the extension was removed lost it with the mailbox. The
-- message is kept in a mailbox of its own, named after the removed extension; this row says whose
-- it was and where its messages are mailed, the extension's mail address at the removal.
CREATE TABLE mailboxes_kept (
    mailbox   text        PRIMARY KEY,
    extension text        NOT NULL,
    mail      text        NOT NULL DEFAULT '',
    kept_at   timestamptz NOT NULL DEFAULT now()
);
