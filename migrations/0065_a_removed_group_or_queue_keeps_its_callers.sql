-- A caller ringing in a ring group or waiting in a queue that was removed came back from the
-- ringing to a number the dial plan no longer had, and heard that it was not in service. A
-- removed group's or queue's number stays here for a day, so that the dial plan keeps its steps
-- as a closed path for whoever is still inside; the number itself is free at once.
CREATE TABLE groups_and_queues_leaving (
    kind    text        NOT NULL CHECK (kind IN ('group', 'queue')),
    number  text        NOT NULL,
    left_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (kind, number)
);

CREATE FUNCTION keep_leaving_group_or_queue() RETURNS trigger
    LANGUAGE plpgsql
AS $$ BEGIN
    DELETE FROM groups_and_queues_leaving WHERE left_at < now() - interval '1 day';
    INSERT INTO groups_and_queues_leaving (kind, number) VALUES (TG_ARGV[0], OLD.number)
        ON CONFLICT (kind, number) DO UPDATE SET left_at = now();
    RETURN OLD;
END $$;

CREATE TRIGGER ring_groups_keep_leaving AFTER DELETE ON ring_groups
    FOR EACH ROW EXECUTE FUNCTION keep_leaving_group_or_queue('group');
CREATE TRIGGER call_queues_keep_leaving AFTER DELETE ON call_queues
    FOR EACH ROW EXECUTE FUNCTION keep_leaving_group_or_queue('queue');
