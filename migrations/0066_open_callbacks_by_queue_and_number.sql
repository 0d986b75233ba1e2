-- A call back asked for is written down only when the same number has none open for the same
-- queue: that check ran over every open call back. The open ones are found by queue and number.
CREATE INDEX callbacks_open_by_number ON callbacks (queue, number) WHERE done_at IS NULL;
