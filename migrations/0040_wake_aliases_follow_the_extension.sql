-- A remembered wake alias belongs to its extension and goes with it. Aliases of extensions that
-- are already gone are removed first, so that the key can be added.

DELETE FROM wake_aliases
 WHERE extension NOT IN (SELECT extension FROM endpoints);

ALTER TABLE wake_aliases
    ADD CONSTRAINT wake_aliases_extension_fkey
    FOREIGN KEY (extension) REFERENCES endpoints (extension) ON DELETE CASCADE;
