-- Check rules of the host's row check: a condition in the formula language (stored form) that
-- every row of the table must meet, the message shown when one does not, and an active flag.
CREATE TABLE hr_sys_checkrule (
    ctablecode varchar(40) NOT NULL,
    iorder integer NOT NULL,
    vcondition text NOT NULL,
    vmessage varchar(200),
    bactive smallint DEFAULT 1,
    PRIMARY KEY (ctablecode, iorder)
);
