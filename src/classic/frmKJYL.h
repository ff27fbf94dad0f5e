#pragma once
#include <QDialog>

class QPushButton;

namespace korva::platform {
class DravikGrid;
}

namespace korva::classic {

// "会计日历": the twelve periods of the login's business year with their first and last day.
class frmKJYL : public QDialog {
    Q_OBJECT
public:
    explicit frmKJYL(QWidget* parent = nullptr);

    platform::DravikGrid* MsGrid1 = nullptr;
    QPushButton* Command1 = nullptr;
};

// The grid background the classic main window hands its tools.
inline constexpr unsigned GridBackColor = 0xCDD0D7; // RGB(205,208,215)

} // namespace korva::classic
