-- Attendance categories. Each names its summary columns in the result tables (stem + code).
CREATE TABLE hr_tm_DutyType (
    cCode varchar(2) NOT NULL PRIMARY KEY,
    vName varchar(20) NOT NULL,
    bSumTime smallint DEFAULT 0,
    bCountTime smallint DEFAULT 0,
    vSumField1 varchar(20),
    vSumField2 varchar(20),
    vSumField3 varchar(20),
    vCountField1 varchar(20),
    vCountField2 varchar(20),
    vCountField3 varchar(20),
    vManHourField varchar(20),
    vManHourField1 varchar(20)
);
CREATE UNIQUE INDEX ux_hr_tm_dutytype_name ON hr_tm_DutyType (vName);

CREATE TABLE hr_tm_LeaveType (
    cCode varchar(2) NOT NULL PRIMARY KEY,
    vName varchar(20) NOT NULL,
    bSumTime smallint DEFAULT 0,
    vSumField varchar(20),
    bCountTime smallint DEFAULT 0,
    vCountField varchar(20),
    bIncludeRest smallint DEFAULT 0,
    bIncludeDuty smallint DEFAULT 0
);
CREATE UNIQUE INDEX ux_hr_tm_leavetype_name ON hr_tm_LeaveType (vName);

CREATE TABLE hr_tm_VacType (
    cCode varchar(2) NOT NULL PRIMARY KEY,
    vName varchar(20) NOT NULL,
    bSumTime smallint DEFAULT 0,
    vSumField varchar(20),
    bCountTime smallint DEFAULT 0,
    vCountField varchar(20),
    bFormulaUsed smallint DEFAULT 0,
    cFormulaID varchar(40),
    bIncludeRest smallint DEFAULT 0,
    bIncludeDuty smallint DEFAULT 0
);
CREATE UNIQUE INDEX ux_hr_tm_vactype_name ON hr_tm_VacType (vName);

CREATE TABLE hr_tm_OverTimeType (
    cCode varchar(2) NOT NULL PRIMARY KEY,
    vName varchar(20) NOT NULL,
    bSumTime smallint DEFAULT 0,
    vSumField varchar(20),
    bCountTime smallint DEFAULT 0,
    vCountField varchar(20)
);
CREATE UNIQUE INDEX ux_hr_tm_overtimetype_name ON hr_tm_OverTimeType (vName);

CREATE TABLE hr_tm_ErrandType (
    cCode varchar(2) NOT NULL PRIMARY KEY,
    vName varchar(20) NOT NULL,
    bSumTime smallint DEFAULT 0,
    vSumField varchar(20),
    bCountTime smallint DEFAULT 0,
    vCountField varchar(20),
    bIncludeRest smallint DEFAULT 0,
    bIncludeDuty smallint DEFAULT 0
);
CREATE UNIQUE INDEX ux_hr_tm_errandtype_name ON hr_tm_ErrandType (vName);

-- Module parameters told apart by ntypecode. Row 0: overtime taken as rest counts as attendance ('1' or '0').
CREATE TABLE hr_tm_paras (
    ntypecode integer NOT NULL PRIMARY KEY,
    vParas varchar(100)
);

-- One row: minutes before an overtime's start and after its end in which a swipe still counts.
CREATE TABLE hr_tm_OverTimeCardExcursion (
    BeginCardAhead integer,
    EndCardForward integer
);
