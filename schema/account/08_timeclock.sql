-- Raw swipes. iFlag: 0 not processed, 8 consumed by a late-departure conversion, 9 voided.
-- bEffect 1 marks swipes from a file or clock, a hand swipe (0) equal to an imported one is replaced by it.
CREATE TABLE hr_tm_OriCardData (
    uRecordId {{IDENTITY}},
    cPsn_Num varchar(20),
    vCardNo varchar(20),
    dDateTime timestamp(0) NOT NULL,
    bManual smallint DEFAULT 0,
    iFlag smallint DEFAULT 0 NOT NULL,
    bEffect smallint DEFAULT 0,
    bDuty smallint DEFAULT 0,
    bOverTime smallint DEFAULT 0,
    dSysTime timestamp(0),
    cOptPsn_Num varchar(20),
    vRemark varchar(200),
    vReason varchar(20),
    iPeriodId integer
);
-- One index only: every reader comes through persons (a card's swipes belong to its holders),
-- and each further index makes an import of swipes, written card by card, seek at random.
CREATE INDEX ix_hr_tm_oricarddata_psn_time ON hr_tm_OriCardData (cPsn_Num, dDateTime, iFlag);

-- Time-clock devices.
CREATE TABLE hr_tm_machine (
    imachineno integer NOT NULL PRIMARY KEY,
    vDescription varchar(200),
    iCom integer,
    vLinkType varchar(64)
);

-- Fingerprint and password backups, one row per card (cpsn_num holds the card number).
-- bFingerprint holds the driver's data as text (base64), the only type both databases share.
-- nPassword holds the device's salted verifier of the password, never the password itself.
CREATE TABLE hr_tm_tmdata (
    cpsn_num varchar(20) NOT NULL PRIMARY KEY,
    iMachineNO integer,
    iFingerprintNO integer,
    bFingerprint text,
    nPassword varchar(80)
);

-- Module parameters by code, 'SignTimeSpace' is the minimum minutes between two kept swipes of a card.
CREATE TABLE hr_tm_Parameters (
    ccode varchar(40) NOT NULL PRIMARY KEY,
    vvalue varchar(255)
);
