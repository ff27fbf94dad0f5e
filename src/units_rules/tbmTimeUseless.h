#pragma once
#include "host/SettingsFormFrame.h"

class QLineEdit;

namespace korva::platform {
class TimePicker;
}

namespace korva::units_rules {

// The deduction segment screen: the segments in begin-time order and the editor of name,
// begin, end and hours. Saving and deleting are SaveSegment's and DeleteSegment's.
class tbmTimeUseless : public host::SettingsFormFrame {
    Q_OBJECT
public:
    explicit tbmTimeUseless(QWidget* parent = nullptr);
    ~tbmTimeUseless() override;

    int intNodeIndex = 0;
    QLineEdit* EdtName;
    platform::TimePicker* DTPTimeStart;
    platform::TimePicker* DTPTimeEnd;
    QLineEdit* EdtTimeDel;

    void NodeClick(int index);

protected:
    // The toolbar commands: key, right and handler.
    void InitCommands();
    void InitButtonState() override { setEditButtons({"Add"}); }
    bool SaveOnUnload() override { return SaveTimeUseless(); }

private:
    void InitStartState(int index, const QString& preferKey = QString());
    void BuildTimeUselessTree();
    void ShowTimeUseless(const QString& key);
    void startEdit(int mode);
    void CancelEdit();
    bool SaveTimeUseless();
    void DeleteTimeUseless();
    void setEditorEnabled(bool on);
    QString nodeCode() const;
};

} // namespace korva::units_rules
