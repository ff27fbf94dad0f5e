-- Suite tables that the module reads (and the few it writes), owned by the host suite.
-- Person register: suite columns plus the attendance columns kept by the staff register.
CREATE TABLE hr_hi_person (
    cPsn_Num varchar(20) NOT NULL PRIMARY KEY,
    cPsn_Name varchar(40),
    cDept_num varchar(12),
    rPersonType varchar(20),
    rCheckInFlag smallint,
    dEnterUnitDate date,
    dLeaveDate date,
    bTakeTm smallint,
    vCardNo varchar(20),
    cDutyClass varchar(2),
    rtbmRule varchar(2)
);
-- A card number belongs to one person at most. Persons without a card (NULL, or '' as the
-- person register may hold it) are not bound by it.
CREATE UNIQUE INDEX ux_hr_hi_person_vcardno ON hr_hi_person (vCardNo) WHERE vCardNo IS NOT NULL AND vCardNo <> '';
CREATE INDEX ix_hr_hi_person_dept ON hr_hi_person (cDept_num);

CREATE TABLE Department (
    cDepCode varchar(12) NOT NULL PRIMARY KEY,
    cDepName varchar(60),
    iDepGrade smallint,
    bDepEnd smallint DEFAULT 0,
    dDepEndDate date
);

-- Person types.
CREATE TABLE HR_CT000 (
    ccodeid varchar(20) NOT NULL PRIMARY KEY,
    vdescription varchar(60)
);

-- Reasons of hand-made swipes.
CREATE TABLE hr_ct320 (
    ccodeid varchar(20) NOT NULL PRIMARY KEY,
    vdescription varchar(60)
);

CREATE TABLE HR_TM_SignCardReason (
    cCode varchar(20) NOT NULL PRIMARY KEY,
    vName varchar(60)
);

CREATE TABLE hr_om_job (
    cJobCode varchar(20) NOT NULL PRIMARY KEY,
    vJobName varchar(60),
    dabortdate date
);

CREATE TABLE hr_om_duty (
    cDutyCode varchar(20) NOT NULL PRIMARY KEY,
    vDutyName varchar(60)
);

-- Item dictionary: one row per column of a result table (table codes stored in lower case).
CREATE TABLE hr_sys_itemdict (
    ctablecode varchar(40) NOT NULL,
    citemcode varchar(40) NOT NULL,
    vitemname varchar(60),
    vdescription varchar(100),
    iitemtype smallint,
    iitemlen smallint,
    iitemdec smallint,
    bnullflag smallint DEFAULT 0,
    vdefault varchar(100),
    bdefault smallint DEFAULT 0,
    bdisplay smallint DEFAULT 1,
    bdelflag smallint DEFAULT 0,
    bsysflag smallint DEFAULT 0,
    ishoworder integer,
    vreferenceobj varchar(40),
    refertype smallint,
    refertable varchar(40),
    PRIMARY KEY (ctablecode, citemcode)
);

-- The same dictionary per locale.
CREATE TABLE hr_sys_itemdict_base (
    ctablecode varchar(40) NOT NULL,
    citemcode varchar(40) NOT NULL,
    localeid varchar(10) NOT NULL,
    vitemname varchar(60),
    vdescription varchar(100),
    iitemtype smallint,
    iitemlen smallint,
    iitemdec smallint,
    bnullflag smallint DEFAULT 0,
    vdefault varchar(100),
    bdefault smallint DEFAULT 0,
    bdisplay smallint DEFAULT 1,
    bdelflag smallint DEFAULT 0,
    bsysflag smallint DEFAULT 0,
    ishoworder integer,
    vreferenceobj varchar(40),
    refertype smallint,
    refertable varchar(40),
    PRIMARY KEY (ctablecode, citemcode, localeid)
);

-- Table dictionary: display name of a table, and display and key column of a reference table.
CREATE TABLE hr_sys_setdict (
    ctablecode varchar(40) NOT NULL PRIMARY KEY,
    vtablename varchar(60),
    vdisplayitem varchar(40),
    vmainkey varchar(40)
);

-- Default sort fields per column-set key.
CREATE TABLE hr_bd_defaultorderfields (
    ckey varchar(60) NOT NULL,
    cfld varchar(40) NOT NULL,
    cOrder varchar(4),
    itype smallint DEFAULT 0,
    PRIMARY KEY (ckey, cfld)
);

-- Formula store of the formula designer, a formula text may span several rows of one sid.
CREATE TABLE hr_bd_formular (
    sid varchar(40) NOT NULL,
    iOrder integer DEFAULT 0 NOT NULL,
    cContext varchar(10),
    cTarget varchar(100),
    vFormula text,
    dModified timestamp(0),
    PRIMARY KEY (sid, iOrder)
);

-- Column set per operator, key and locale.
CREATE TABLE AA_Columnset_base (
    autoid {{IDENTITY}},
    cuserid varchar(20),
    cKey varchar(60) NOT NULL,
    cFld varchar(40) NOT NULL,
    cQryField varchar(40),
    localeid varchar(10),
    iColPos integer,
    cCaption varchar(60),
    bFixed smallint DEFAULT 0,
    bDisp smallint DEFAULT 1,
    iColWidth integer,
    iAlign smallint,
    bLock smallint DEFAULT 0,
    bMustsel smallint DEFAULT 0,
    corder varchar(4)
);
-- One row per operator, key, field and locale (a second row breaks the column loader).
CREATE UNIQUE INDEX ux_aa_columnset_base ON AA_Columnset_base (cuserid, cKey, cFld, localeid);

-- Operators' column sets as the result screens read them (block is 'true' when widths are locked).
CREATE VIEW aa_columnset AS
SELECT autoid, cuserid, cKey, cFld, localeid, iColPos, cCaption, bFixed, bDisp, iColWidth, iAlign,
       CASE WHEN bLock = 1 THEN 'true' ELSE 'false' END AS block,
       bMustsel, corder
  FROM AA_Columnset_base;

-- Column dictionary per key.
CREATE TABLE AA_Columndic_base (
    cKey varchar(60) NOT NULL,
    cFld varchar(40) NOT NULL,
    cQryField varchar(40),
    localeid varchar(10) NOT NULL,
    iColPos integer,
    cCaption varchar(60),
    bFixed smallint DEFAULT 0,
    bDisp smallint DEFAULT 1,
    iColWidth integer,
    iAlign smallint,
    bLock smallint DEFAULT 0,
    bMustsel smallint DEFAULT 0,
    corder varchar(4),
    PRIMARY KEY (cKey, cFld, localeid)
);

-- Caches of the column dictionary, cleared by key.
CREATE TABLE AA_ColumnDicCache_Main (
    ckey varchar(60) NOT NULL PRIMARY KEY,
    vContent text
);

CREATE TABLE AA_ColumnDicCache_Detail (
    ckey varchar(60) NOT NULL,
    cFld varchar(40) NOT NULL,
    vContent text,
    PRIMARY KEY (ckey, cFld)
);

-- Requests of the outside approval flow, only their type code is read (delete guards).
CREATE TABLE hr_tm_Leave_App (
    Type varchar(2)
);
CREATE INDEX ix_hr_tm_leave_app_type ON hr_tm_Leave_App (Type);

CREATE TABLE hr_tm_Vac_App (
    Type varchar(2)
);
CREATE INDEX ix_hr_tm_vac_app_type ON hr_tm_Vac_App (Type);

CREATE TABLE hr_tm_Errand_App (
    Type varchar(2)
);
CREATE INDEX ix_hr_tm_errand_app_type ON hr_tm_Errand_App (Type);

CREATE TABLE hr_tm_OverTimeResult_App (
    Type varchar(2)
);
CREATE INDEX ix_hr_tm_overtimeresult_app_type ON hr_tm_OverTimeResult_App (Type);

-- Overtime hours a person brings in, several rows per person are summed.
CREATE TABLE hr_tm_OverTimeBalance (
    cPsn_Num varchar(20) NOT NULL,
    nOverTimeBalance numeric(12,4) DEFAULT 0
);
CREATE INDEX ix_hr_tm_overtimebalance_psn ON hr_tm_OverTimeBalance (cPsn_Num);

-- Department data rights per operator: the departments whose persons and data an operator may see.
-- cDepCode '*' stands for every department; administrators (UA_User.bAdmin = 1) see every department.
CREATE TABLE hr_sys_deptright (
    cUser_Id varchar(20) NOT NULL,
    cDepCode varchar(12) NOT NULL,
    PRIMARY KEY (cUser_Id, cDepCode)
);

-- Coding rules of the suite's archives: one digit per level, each the length that level adds to a code.
CREATE TABLE hr_sys_codingrule (
    cSysId varchar(4) NOT NULL,
    cItem varchar(40) NOT NULL,
    cRule varchar(20) NOT NULL,
    PRIMARY KEY (cSysId, cItem)
);
INSERT INTO hr_sys_codingrule (cSysId, cItem, cRule) VALUES ('AA', 'cDepLevel', '222');
