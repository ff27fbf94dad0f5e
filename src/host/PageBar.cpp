/*
 * Builds the paging strip as one row of labels, edit boxes and a button, and passes a click on the
 * button on as its own signal. It neither reads nor checks what is typed: that is left to the
 * form, which reaches the boxes by name or through bind.
 */
#include "PageBar.h"
#include "FormControls.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace korva::host {

PageBar::PageBar(QWidget* parent, const QString& totalCaption, const QString& sizeCaption) : QWidget(parent) {
    setObjectName(QStringLiteral("PicPage"));
    const auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    lblTotalRecords = static_cast<QLabel*>(named(new QLabel(totalCaption, this), "lblTotalRecords"));
    LabPageTotal = static_cast<QLabel*>(named(new QLabel(QStringLiteral("共1页"), this), "LabPageTotal"));
    EdtRecord = static_cast<QLineEdit*>(named(new QLineEdit(this), "EdtRecord"));
    edtCurPage = static_cast<QLineEdit*>(named(new QLineEdit(QStringLiteral("1"), this), "edtCurPage"));
    CmdPage = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("提交"), this), "CmdPage"));
    for (QLineEdit* e : {EdtRecord, edtCurPage})
        e->setMaximumWidth(twips(900));
    connect(CmdPage, &QPushButton::clicked, this, &PageBar::submitted);

    auto* bar = new QHBoxLayout(this);
    bar->setContentsMargins(0, 2, 0, 2);
    bar->addWidget(lblTotalRecords);
    bar->addSpacing(twips(300));
    bar->addWidget(LabPageTotal);
    // The stretch takes the spare width: counts stay left, boxes and button right.
    bar->addStretch();
    bar->addWidget(new QLabel(sizeCaption, this));
    bar->addWidget(EdtRecord);
    bar->addWidget(new QLabel(QStringLiteral("当前页"), this));
    bar->addWidget(edtCurPage);
    bar->addWidget(CmdPage);
}

// The strip remains the children's Qt parent and deletes them with itself, so the pointers handed
// out are good only while it lives.
void PageBar::bind(QLabel*& total, QLabel*& pages, QLineEdit*& size, QLineEdit*& page, QPushButton*& submit) const {
    total = lblTotalRecords;
    pages = LabPageTotal;
    size = EdtRecord;
    page = edtCurPage;
    submit = CmdPage;
}

// Only the texts change and submitted is not emitted, so the caller starts the read itself.
void PageBar::reset(int pageSize) {
    edtCurPage->setText(QStringLiteral("1"));
    EdtRecord->setText(QString::number(pageSize));
}

} // namespace korva::host
