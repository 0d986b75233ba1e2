INSERT INTO `t` (`a`,`b`) VALUES ('it''s','it\'s'),('a\nb\r\t\0','C:\\x'),(NULL,'NULL'),(null, 42 ),(),(1,,2);
INSERT INTO t(a) values (1);
CREATE TABLE IF NOT EXISTS t (
  `c` int
);
