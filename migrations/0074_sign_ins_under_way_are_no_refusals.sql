-- A sign-in is recorded before its password is checked, so that attempts fired at once cannot all
-- pass the count of refusals before any of them is recorded. Until its check has ended it is under
-- way, not refused: it holds back attempts beyond the lock's count, and locks nothing. A wrong
-- password settles it as a refusal; a right one clears it.
ALTER TABLE sign_in_refusals ADD COLUMN settled boolean NOT NULL DEFAULT true;
