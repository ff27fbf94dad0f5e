-- Tables of the classic build only.
-- Personal month column set: one row per operator and chosen column caption.
CREATE TABLE hr_tm_columnset (
    vuserid varchar(20) NOT NULL,
    vColumnID varchar(60) NOT NULL,
    bSet smallint DEFAULT 1,
    PRIMARY KEY (vuserid, vColumnID)
);

-- Overtime arrangements made from surplus swipes, the name identifies an arrangement.
CREATE TABLE hr_tm_OverTime (
    uOverTimeCode {{IDENTITY}},
    vOverTimeName varchar(40) NOT NULL,
    nManHours numeric(10,4),
    dJbDate date,
    bOverDate smallint,
    vJbCode varchar(2),
    vReason varchar(200),
    vApprover varchar(40),
    vRemark varchar(200)
);
CREATE UNIQUE INDEX ux_hr_tm_overtime_name ON hr_tm_OverTime (vOverTimeName);

-- Card periods of an arrangement.
CREATE TABLE hr_tm_OverTimePeriod (
    uOverTimeCode integer NOT NULL,
    iOrder smallint NOT NULL,
    dDutyTime varchar(8),
    bOverDate smallint,
    dOffTime varchar(8),
    bOverDate2 smallint,
    dBeginTime varchar(8),
    dEndTime varchar(8),
    nMaxDelay numeric(10,2),
    nMaxLeave numeric(10,2),
    nAbsent0 numeric(10,4),
    nAbsent1 numeric(10,4),
    nRestTime numeric(10,4),
    PRIMARY KEY (uOverTimeCode, iOrder)
);
