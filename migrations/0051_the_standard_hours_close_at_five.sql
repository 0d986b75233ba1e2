-- The seeded hours were written "09:00-16:59" while the dial plan still kept the end minute open,
-- so the office closed at 17:00. Now that hours close at the minute written, the same text closes
-- at 16:59. Hours that are exactly the seed close at 17:00 again, as they always did.
UPDATE schedules
   SET hours = '09:00-17:00,mon-fri,*,*'
 WHERE hours = '09:00-16:59,mon-fri,*,*';
