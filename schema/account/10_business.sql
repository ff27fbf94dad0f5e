-- Business records. Keys are assigned by the database. Span records (leave, trips, vacation,
-- overtime taken as rest) hold begin and end date-times, amounts are in their time unit.

-- Kind 1: overtime. iComputeType 1 to 6. dDutyTime..dEndTime are 'HH:MM:SS' texts, bOverDate/bOverDate2 day offsets.
CREATE TABLE hr_tm_OverTimeResult (
    uRecordID {{IDENTITY}},
    cPsn_Num varchar(20),
    dJbDate date,
    vJbCode varchar(2),
    iComputeType smallint,
    nManHours numeric(10,4),
    nOverTimeHours numeric(10,4),
    nSubOVTime numeric(10,4),
    dDutyTime varchar(8),
    bOverDate smallint,
    dOffTime varchar(8),
    bOverDate2 smallint,
    dBeginTime varchar(8),
    dEndTime varchar(8),
    nRestTime numeric(10,4),
    nMaxDelay numeric(10,2),
    nMaxLeave numeric(10,2),
    nAbsent0 numeric(10,4),
    nAbsent1 numeric(10,4),
    vReason varchar(200),
    vApprover varchar(40),
    vRemark varchar(200),
    vCardTime timestamp(0),
    dOvStartCard timestamp(0),
    dOvEndCard timestamp(0),
    uOverTimeCode integer
) {{UPDATED_IN_PLACE}};
CREATE INDEX ix_hr_tm_overtimeresult_psn_date ON hr_tm_OverTimeResult (cPsn_Num, dJbDate);
CREATE INDEX ix_hr_tm_overtimeresult_date ON hr_tm_OverTimeResult (dJbDate);

-- Kind 2: leave.
CREATE TABLE hr_tm_Leave (
    pk_hr_tm_Leave {{IDENTITY}},
    cPsn_Num varchar(20) NOT NULL,
    cDepCode varchar(12),
    cLeaveType varchar(2),
    dBeginDate timestamp(0) NOT NULL,
    dEndDate timestamp(0) NOT NULL,
    vLeaveReason varchar(200),
    nLeaveHours numeric(12,4),
    vApprover varchar(40),
    vRemark varchar(200),
    bLastFlag smallint DEFAULT 0,
    ihourused numeric(12,4)
);
CREATE INDEX ix_hr_tm_leave_psn_begin ON hr_tm_Leave (cPsn_Num, dBeginDate);

-- Kind 3: business trip (nErrandDates in days).
CREATE TABLE hr_tm_Errand (
    pk_hr_tm_Errand {{IDENTITY}},
    cPsn_Num varchar(20) NOT NULL,
    cDepCode varchar(12),
    cErrandType varchar(2),
    dBeginDate timestamp(0) NOT NULL,
    dEndDate timestamp(0) NOT NULL,
    vReason varchar(200),
    nErrandDates numeric(12,4),
    vApprover varchar(40),
    vRemark varchar(200),
    bLastFlag smallint DEFAULT 0,
    ihourused numeric(12,4)
);
CREATE INDEX ix_hr_tm_errand_psn_begin ON hr_tm_Errand (cPsn_Num, dBeginDate);

-- Kind 4: vacation. iRecordID is the number handed to the remaining-quota procedure,
-- its writer sets it to pk_hr_tm_Vac in the transaction that inserts the row.
CREATE TABLE hr_tm_Vac (
    pk_hr_tm_Vac {{IDENTITY}},
    iRecordID integer,
    cPsn_Num varchar(20) NOT NULL,
    cDepCode varchar(12),
    cVacType varchar(2),
    dBeginDate timestamp(0) NOT NULL,
    dEndDate timestamp(0) NOT NULL,
    nVacDays numeric(12,4),
    vApprover varchar(40),
    vRemark varchar(200),
    bLastFlag smallint DEFAULT 0,
    ihourused numeric(12,4)
);
CREATE INDEX ix_hr_tm_vac_psn_begin ON hr_tm_Vac (cPsn_Num, dBeginDate);
CREATE INDEX ix_hr_tm_vac_recordid ON hr_tm_Vac (iRecordID);

-- Kind 5: overtime taken as rest (hours, no department).
CREATE TABLE hr_tm_OverTimeToRest (
    PK_hr_tm_OverTimeToRest {{IDENTITY}},
    cPsn_Num varchar(20) NOT NULL,
    dBeginDate timestamp(0) NOT NULL,
    dEndDate timestamp(0) NOT NULL,
    nOTtoRest numeric(12,4),
    vApprover varchar(40),
    vRemark varchar(200),
    bLastFlag smallint DEFAULT 0,
    ihourused numeric(12,4)
);
CREATE INDEX ix_hr_tm_overtimetorest_psn_begin ON hr_tm_OverTimeToRest (cPsn_Num, dBeginDate);

-- Kind 6: vacation quota, one per person, attendance year and vacation type, validity dates without time.
CREATE TABLE hr_tm_VacRate (
    pk_hr_tm_VacRate {{IDENTITY}},
    cPsn_Num varchar(20) NOT NULL,
    vDepCode varchar(12),
    cYear varchar(4) NOT NULL,
    cVacType varchar(2) NOT NULL,
    dBeginDate date,
    dEndDate date,
    nTotal numeric(12,4),
    nRested numeric(12,4) DEFAULT 0,
    vRemark varchar(200),
    bLastFlag smallint DEFAULT 0
);
CREATE UNIQUE INDEX ux_hr_tm_vacrate_psn_year_type ON hr_tm_VacRate (cPsn_Num, cYear, cVacType);
