-- A caller listening in a menu that was removed pressed a key into a context Asterisk no longer
-- had, and was hung up. A removed menu's number stays here for a day, so that the dial plan keeps
-- a context under its name that sends whoever is still inside to the closed path; a menu made
-- again under the same number has its own context, and its number stays free for anything else.
CREATE TABLE menus_leaving (
    number  text        NOT NULL PRIMARY KEY,
    left_at timestamptz NOT NULL DEFAULT now()
);

CREATE FUNCTION keep_leaving_menu() RETURNS trigger
    LANGUAGE plpgsql
AS $$ BEGIN
    DELETE FROM menus_leaving WHERE left_at < now() - interval '1 day';
    INSERT INTO menus_leaving (number) VALUES (OLD.number)
        ON CONFLICT (number) DO UPDATE SET left_at = now();
    RETURN OLD;
END $$;

CREATE TRIGGER menus_keep_leaving AFTER DELETE ON menus
    FOR EACH ROW EXECUTE FUNCTION keep_leaving_menu();
