INSERT INTO `users` (`extension`, `name`) VALUES ('201','Anna');
INSERT INTO `ringgroups` (`grpnum`, `description`, `grptime`, `grplist`, `postdest`) VALUES ('600','Zero','0','201','app-blackhole,hangup,1'),('601','Long','700','201','');
INSERT INTO `queues_config` (`extension`, `descr`, `maxwait`) VALUES ('620','Desk','4000');
INSERT INTO `incoming` (`extension`, `description`, `destination`, `cidnum`) VALUES ('051418830','Main','ext-group,600,1','');
