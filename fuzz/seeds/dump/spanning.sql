INSERT INTO users (extension, name) VALUES
('100','Reception'),
('101','Lab') ;   
INSERT INTO u VALUES ('open
