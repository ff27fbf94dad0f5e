-- System database (ATTACHed as qvsystem on SQLite, schema qvsystem on PostgreSQL).
-- Subsystems enabled per account and year, year 9999 holds the start date of a subsystem.
-- bJZ of a year's row: that year of the subsystem has been carried forward.
CREATE TABLE qvsystem.ua_account_sub (
    cacc_id varchar(3) NOT NULL,
    csub_id varchar(2) NOT NULL,
    iYear integer NOT NULL,
    dsuboridate date,
    dSubSysUsed date,
    bJZ smallint DEFAULT 0 NOT NULL,
    PRIMARY KEY (cacc_id, csub_id, iYear)
);

-- Accounts: the account's name and the name of its unit (the company), which lists, trees and
-- printed footers show.
CREATE TABLE qvsystem.ua_account (
    cacc_id varchar(3) NOT NULL PRIMARY KEY,
    cacc_name varchar(60),
    cunitname varchar(60)
);

CREATE TABLE qvsystem.UA_User (
    cUser_Id varchar(20) NOT NULL PRIMARY KEY,
    cUser_Name varchar(40),
    bAdmin smallint DEFAULT 0 NOT NULL,
    cPassword varchar(128)
);

-- Names of the right ids.
CREATE TABLE qvsystem.ua_auth (
    cAuth_Id varchar(20) NOT NULL PRIMARY KEY,
    cAuth_Name varchar(100)
);

-- Rights granted to an operator in an account.
CREATE TABLE qvsystem.ua_holdauth (
    cAcc_Id varchar(3) NOT NULL,
    cUser_Id varchar(20) NOT NULL,
    cAuth_Id varchar(20) NOT NULL,
    PRIMARY KEY (cAcc_Id, cUser_Id, cAuth_Id)
);

-- Rights held by live sessions: one holder per account and right.
CREATE TABLE qvsystem.ua_task (
    cAcc_Id varchar(3) NOT NULL,
    cAuth_Id varchar(20) NOT NULL,
    cUser_Id varchar(20),
    cSession varchar(40),
    iPid integer,
    cHost varchar(64),
    cStart varchar(32),
    dTime timestamp(0),
    PRIMARY KEY (cAcc_Id, cAuth_Id)
);

-- Menu rights.
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010101', '考勤类别维护');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010201', '休息日设置');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010301', '考勤班次');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010401', '班组');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010501', '考勤期间设置');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010601', '考勤规则');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010701', '考勤人员');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010801', '考勤机管理');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010901', '考勤单位维护');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM011001', '扣除时间');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM011101', '计算公式');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM011201', '考勤休假参数设置');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM020101', '排班管理');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM020201', '考勤刷卡数据管理');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM020301', '日常业务');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM020401', '日结果计算');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM030101', '月结果汇总');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM0302', '考勤日报');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM0303', '考勤月报');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM0304', '交叉分析');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM0305', '统计报表');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM0306', '花名册');
-- Command rights of the forms.
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010102', '考勤类别维护-增加');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010103', '考勤类别维护-修改');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010104', '考勤类别维护-删除');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010202', '休息日设置-增加');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010203', '休息日设置-修改');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010204', '休息日设置-删除');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010302', '考勤班次-增加');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010303', '考勤班次-修改');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010304', '考勤班次-删除');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010402', '班组-增加');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010403', '班组-修改');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010404', '班组-删除');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010502', '考勤期间设置-增加');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010503', '考勤期间设置-修改');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010504', '考勤期间设置-删除');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010505', '考勤期间设置-封存');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010506', '考勤期间设置-解封');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010602', '考勤规则-增加');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010603', '考勤规则-修改');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010604', '考勤规则-删除');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010702', '考勤人员-批量修改');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010703', '考勤人员-修改');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010802', '考勤机管理-保存');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM010902', '考勤单位维护-修改');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM011002', '扣除时间-增加');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM011003', '扣除时间-修改');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM011004', '扣除时间-删除');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM011102', '计算公式-增加');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM011103', '计算公式-修改');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM011104', '计算公式-删除');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM01110501', '汇总字段对应');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM01110502', '汇总字段对应-修改');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM011202', '考勤休假参数设置-编辑');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM020102', '排班管理-排班');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM020103', '排班管理-删除');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM020202', '考勤刷卡数据管理-导入');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM020203', '考勤刷卡数据管理-签卡');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM020204', '考勤刷卡数据管理-修改');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM020205', '考勤刷卡数据管理-作废');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM020206', '考勤刷卡数据管理-设置');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM020207', '考勤刷卡数据管理-删除');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM020302', '日常业务-增加');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM020303', '日常业务-修改');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM020304', '日常业务-删除');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM020305', '日常业务-批改');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM020306', '日常业务-计算生成休假额度');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM020402', '日结果计算-修改');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM020403', '日结果计算-计算');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM020404', '日结果计算-批量替换');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM030102', '月结果汇总-增加');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM030103', '月结果汇总-修改');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM030104', '月结果汇总-汇总');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM030105', '月结果汇总-批量替换');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM030106', '月结果汇总-审核');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM030107', '月结果汇总-结算加班工资');
INSERT INTO qvsystem.ua_auth (cAuth_Id, cAuth_Name) VALUES ('TM030108', '月结果汇总-作废加班工时');
