-- Voicemail messages go out by mail to the extension's address, and each only once: the
-- messages already mailed are remembered by extension and message slot.

ALTER TABLE endpoints ADD COLUMN mail text NOT NULL DEFAULT '';

CREATE TABLE messages_mailed (
    extension text        NOT NULL,
    id        text        NOT NULL,
    mailed_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (extension, id)
);
