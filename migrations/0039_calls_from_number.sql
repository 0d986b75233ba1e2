-- Calls from a number, for the caller card (which also looks the number up as dialled).

CREATE INDEX calls_from_number ON calls (from_number);
