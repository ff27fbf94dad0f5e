-- Time units: exactly five rows (1 leave, 2 vacation, 3 business trip, 4 overtime and overtime taken as rest, 5 absence).
CREATE TABLE hr_tm_timeunit (
    iCode smallint NOT NULL PRIMARY KEY,
    cName varchar(20),
    iUnit smallint NOT NULL,
    nCoefficient numeric(8,4) NOT NULL,
    bUseMinValue smallint DEFAULT 0 NOT NULL,
    nMinValue numeric(10,4) DEFAULT 0,
    iMethod smallint DEFAULT 0
);

-- Deduction segments, cCode is ten zero-padded digits, times are 'HH:MM:SS' texts.
CREATE TABLE hr_tm_timeuseless (
    cCode varchar(10) NOT NULL PRIMARY KEY,
    cName varchar(40) NOT NULL,
    dTimeBegin varchar(8),
    dTimeEnd varchar(8),
    dTimeDel numeric(8,4),
    ioverdate smallint DEFAULT 0
);
CREATE UNIQUE INDEX ux_hr_tm_timeuseless_name ON hr_tm_timeuseless (cName);

-- Attendance rules, '00' is the default rule. Empty default shift or rest type is stored as ''.
CREATE TABLE hr_tm_Rule (
    cCode varchar(2) NOT NULL PRIMARY KEY,
    vName varchar(20) NOT NULL,
    nAllowDelay integer DEFAULT 0,
    nAllowLeave integer DEFAULT 0,
    cDefaultDuty varchar(2),
    cRestType varchar(2)
);
CREATE UNIQUE INDEX ux_hr_tm_rule_name ON hr_tm_Rule (vName);
