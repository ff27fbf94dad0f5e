-- Result-table formulas. cCode: ten zero-padded digits. cTableCode as written by the editor
-- ('hr_tm_DayResult' or 'hr_tm_Monthresult'), readers compare it without regard to case.
CREATE TABLE hr_tm_Formulas (
    cCode varchar(10) NOT NULL PRIMARY KEY,
    cTableCode varchar(40) NOT NULL,
    cFieldCode varchar(40),
    cFormulaName varchar(40) NOT NULL,
    iComputeOrder integer NOT NULL,
    bUsedFlag smallint DEFAULT 0,
    cFormulaID varchar(40),
    cFormula text
);
CREATE UNIQUE INDEX ux_hr_tm_formulas_name ON hr_tm_Formulas (cFormulaName);
CREATE UNIQUE INDEX ux_hr_tm_formulas_order ON hr_tm_Formulas (cTableCode, iComputeOrder);

-- Month fields filled from the sum of a day field, at most one row per month field.
CREATE TABLE hr_tm_CorrespondingFields (
    cCode varchar(10) NOT NULL PRIMARY KEY,
    cMonthField varchar(40) NOT NULL,
    cDayField varchar(40)
);
CREATE UNIQUE INDEX ux_hr_tm_correspondingfields_month ON hr_tm_CorrespondingFields (cMonthField);
