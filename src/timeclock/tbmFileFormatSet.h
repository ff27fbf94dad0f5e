#pragma once
#include "timeclock/FileFormatEditing.h"
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace korva::timeclock {

// "考勤数据文件格式设置": the layout editor over FileFormatEditing. The opener sets the five
// values, calls showEditor() and reads blnPressOk and, when true, the values.
class tbmFileFormatSet : public QDialog {
    Q_OBJECT
public:
    explicit tbmFileFormatSet(QWidget* parent = nullptr);

    bool blnDesFirst = false;
    bool blnDesEnd = false;
    bool blnFlag = false;
    QString strFlag;
    QString strFileFormat;
    bool blnPressOk = false;

    // Loads the values handed in and shows the editor modally.
    void showEditor();
    // Loads without showing (the opening steps).
    void openEditing();
    FileFormatEditing& editing() { return m_edit; }

    QCheckBox* chkDesFirst = nullptr;
    QCheckBox* chkDesEnd = nullptr;
    QCheckBox* chkFlag = nullptr;
    QLineEdit* txtFlag = nullptr;
    QComboBox* comItem = nullptr;
    QLineEdit* txtLength = nullptr;
    QListWidget* lstItems = nullptr;
    QPlainTextEdit* txtPreview = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdDel = nullptr;
    QPushButton* cmdDelAll = nullptr;
    QPushButton* cmdUp = nullptr;
    QPushButton* cmdDown = nullptr;
    QPushButton* cmdPreview = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void ShowFormatItems();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refillChooser();
    void chooseItem(int index);
    void act(const FileFormatEditing::Outcome& o);
    FileFormatEditing m_edit;
    bool m_preview = false;
};

} // namespace korva::timeclock
