-- answered_by names the endpoint that picked up. Call records that name a trunk there were
-- written when the provider's side answered, which is no person picking up.

UPDATE calls
   SET answered_by = NULL
 WHERE answered_by IN (SELECT name FROM trunks);
