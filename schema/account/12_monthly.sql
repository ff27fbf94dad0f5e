-- Month rows: one per person and attendance period. An approved row (bcheck 1) is never changed.
-- Amounts are in their time units, summary columns and user items are added at run time.
CREATE TABLE hr_tm_MonthResult (
    pk_hr_tm_MonthResult {{IDENTITY}},
    cPsn_Num varchar(20) NOT NULL,
    cPsn_Name varchar(40),
    vDepCode varchar(12),
    cYear varchar(4) NOT NULL,
    cMonth varchar(3) NOT NULL,
    bcheck smallint DEFAULT 0,
    nWorkHours numeric(10,4),
    nRealHours numeric(10,4),
    nOverTimeHours numeric(10,4),
    nOverTimeToRestHours numeric(10,4),
    nOverTimeToSalary numeric(10,4) DEFAULT 0,
    nOverTimeDel numeric(10,4) DEFAULT 0,
    nAbsentHour numeric(10,4),
    nLeaveHours numeric(10,4),
    nVacDays numeric(10,4),
    nErrandDays numeric(10,4),
    iErrandTimes integer,
    iLeaveTimes integer,
    iOvertimeTimes integer,
    iVacTimes integer,
    iOverTimeToRestTimes integer,
    iAbsentTimes integer,
    iEAbsentTimes integer,
    iLAbsentTimes integer,
    neabsentminute numeric(10,0),
    nlabsentminute numeric(10,0)
);
CREATE UNIQUE INDEX ux_hr_tm_monthresult_psn_period ON hr_tm_MonthResult (cPsn_Num, cYear, cMonth);
CREATE INDEX ix_hr_tm_monthresult_period ON hr_tm_MonthResult (cYear, cMonth);
