#pragma once
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace korva::host {

// The strip under a paged list: the record count, the page count, the page-size box, the page
// box and "提交". The children carry the names SetPageButtons and the tests look for
// (lblTotalRecords, LabPageTotal, EdtRecord, edtCurPage, CmdPage); the strip itself is "PicPage".
class PageBar : public QWidget {
    Q_OBJECT
public:
    // totalCaption heads the count ("总记录", the schedule's "所选人数"); sizeCaption the
    // page-size box ("页大小", the schedule's "每页人数").
    explicit PageBar(QWidget* parent, const QString& totalCaption = QStringLiteral("总记录"),
                     const QString& sizeCaption = QStringLiteral("页大小"));

    QLabel* lblTotalRecords;
    QLabel* LabPageTotal;
    QLineEdit* EdtRecord;
    QLineEdit* edtCurPage;
    QPushButton* CmdPage;

    // Hands the children to a form that keeps them under the same names.
    void bind(QLabel*& total, QLabel*& pages, QLineEdit*& size, QLineEdit*& page, QPushButton*& submit) const;
    // Page 1 at this size, before a new list is read.
    void reset(int pageSize);

signals:
    // "提交" clicked.
    void submitted();
};

} // namespace korva::host
