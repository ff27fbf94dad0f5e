-- Shift classes. Times of day are 'HH:MM:SS' texts, day offsets whole numbers. '_A' is the rest pseudo-shift.
CREATE TABLE hr_tm_DutyBasic (
    cDutyCode varchar(2) NOT NULL PRIMARY KEY,
    vDutyName varchar(20) NOT NULL,
    cCode varchar(2),
    ManHours numeric(6,2),
    bOverDate smallint DEFAULT 0,
    bBaseBegin smallint,
    bOverTime smallint DEFAULT 0,
    cOverTimeCode varchar(2),
    dBeginOverTime varchar(8),
    dEndOverTime varchar(8),
    bReCount smallint DEFAULT 0,
    bTimeType smallint DEFAULT 0 NOT NULL,
    bDisplayFlag smallint DEFAULT 1 NOT NULL,
    dStartCTime varchar(8),
    bStartOver smallint,
    dEndCTime varchar(8),
    bEndOver smallint
);
CREATE UNIQUE INDEX ux_hr_tm_dutybasic_name ON hr_tm_DutyBasic (vDutyName);

-- One to three periods per shift class. nAbsent2 is the early-leave amount, nAbsent3 the lateness amount.
CREATE TABLE hr_tm_DutyPeriod (
    cDutyCode varchar(2) NOT NULL,
    iOrder smallint NOT NULL,
    dDutyTime varchar(8),
    bOverDate smallint,
    dOffTime varchar(8),
    bOverDate2 smallint,
    dBeginTime varchar(8),
    dEndTime varchar(8),
    nMaxDelay integer,
    nMaxLeave integer,
    nAbsent0 numeric(8,4),
    nAbsent1 numeric(8,4),
    nAbsent2 numeric(8,4),
    nAbsent3 numeric(8,4),
    nRestTime numeric(8,4) DEFAULT 0,
    PRIMARY KEY (cDutyCode, iOrder)
);

-- Class teams. vDefaultBc: shift codes in rotation order separated by single blanks. vTimeUseless: segment codes separated by single blanks, none at the end.
CREATE TABLE hr_tm_DutyClass (
    cCode varchar(2) NOT NULL PRIMARY KEY,
    vName varchar(20) NOT NULL,
    vDefaultBc varchar(300),
    iShiftCycle integer DEFAULT 0,
    cRestType varchar(2),
    vTimeUseless varchar(120)
);
CREATE UNIQUE INDEX ux_hr_tm_dutyclass_name ON hr_tm_DutyClass (vName);
