-- Attendance calendar: periods by year, rest-day types and their rest dates.
CREATE TABLE hr_tm_Period (
    cYear varchar(4) NOT NULL,
    cMonth varchar(3) NOT NULL,
    dBeginDate date NOT NULL,
    dEndDate date NOT NULL,
    bSeal smallint DEFAULT 0,
    PRIMARY KEY (cYear, cMonth)
);
CREATE INDEX ix_hr_tm_period_dates ON hr_tm_Period (dBeginDate, dEndDate);

CREATE TABLE hr_tm_RestType (
    cCode varchar(2) NOT NULL PRIMARY KEY,
    vName varchar(40) NOT NULL
);
CREATE UNIQUE INDEX ux_hr_tm_resttype_name ON hr_tm_RestType (vName);

-- A type's rest days are deleted together with the type.
CREATE TABLE hr_tm_RestDay (
    cCode varchar(2) NOT NULL,
    dRestDate date NOT NULL,
    vRestName varchar(40),
    PRIMARY KEY (cCode, dRestDate)
);
