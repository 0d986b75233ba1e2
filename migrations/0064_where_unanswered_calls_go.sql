-- Where a ring group or queue sends a call nobody took: empty for the mailbox of its first member
-- (or the closed announcement outside the hours), "hangup", "mailbox:<extension>", or the number
-- of an extension, ring group, queue or menu.

ALTER TABLE ring_groups ADD COLUMN unanswered text NOT NULL DEFAULT '';
ALTER TABLE call_queues ADD COLUMN unanswered text NOT NULL DEFAULT '';
