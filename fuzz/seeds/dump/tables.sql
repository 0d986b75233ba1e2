-- a dump as the database's dump tool writes it
DROP TABLE IF EXISTS `trunks`;
CREATE TABLE `trunks` (
  `trunkid` int(11) NOT NULL DEFAULT '0',
  `name` varchar(50) NOT NULL DEFAULT '',
  `tech` varchar(20) NOT NULL,
  `outcid` varchar(40) DEFAULT NULL,
  PRIMARY KEY (`trunkid`)
) ENGINE=MyISAM DEFAULT CHARSET=utf8;

LOCK TABLES `trunks` WRITE;
INSERT INTO `trunks` VALUES (1,'Main Line','pjsip','\"Office\" <+49 30 1234>'),(2,'Backup','sip',NULL);
UNLOCK TABLES;
