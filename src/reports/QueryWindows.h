#pragma once
#include "QueryWindowFrame.h"

namespace korva::reports {

// The consecutive-absence query over the persons of a work table.
class frmQueryAbsence : public QueryWindowFrame {
    Q_OBJECT
public:
    frmQueryAbsence(korva::platform::Connection& conn, const QString& personTable, QWidget* parent = nullptr);

    QLineEdit* edtCount = nullptr;
    void QueryAbsence();

protected:
    void runQuery() override { QueryAbsence(); }
};

// The overtime summary over the persons of a work table.
class frmQueryWOT : public QueryWindowFrame {
    Q_OBJECT
public:
    frmQueryWOT(korva::platform::Connection& conn, const QString& personTable, QWidget* parent = nullptr);

    void QueryOverTimeSum();

protected:
    void runQuery() override { QueryOverTimeSum(); }
};

// The openers: the window over the persons of the opener's work table, shown modally; the
// table stays the opener's. The answer of the dialog.
int OpenQueryAbsence(QWidget* parent, const QString& personTable);
int OpenQueryWOT(QWidget* parent, const QString& personTable);

} // namespace korva::reports
