-- Told a pause over the manager, Asterisk writes it back into queue_members ("UPDATE
-- queue_members SET paused = $1 WHERE uniqueid = $2") and warns twice when the write fails, which
-- it did on the view. The server stored the pause before it told Asterisk, so the write is taken
-- and changes nothing: the stored row stays the one truth, and the uniqueid, which names an agent
-- in every queue of theirs at once, never moves a pause from one queue to another.
CREATE FUNCTION queue_members_written() RETURNS trigger
    LANGUAGE plpgsql
AS $$ BEGIN RETURN NEW; END $$;

CREATE TRIGGER queue_members_written INSTEAD OF UPDATE ON queue_members
    FOR EACH ROW EXECUTE FUNCTION queue_members_written();
