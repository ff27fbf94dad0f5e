#pragma once
#include <QDomDocument>
#include <QWidget>

class QLabel;

namespace korva::classic {

class FlowChart;

// A command sent to the flow window: verb, tab, first argument, tab, second argument, then
// after a comma an extra piece.
struct LinkCommand {
    QString verb, arg1, arg2, extra;
};
LinkCommand ParseLinkCommand(const QString& text);

// "流程窗口": a title band over the module's flow chart, from which commands start. Other
// programs reach it through LinkExecute (verbs "QueryState", "SaveMe", "CancelMe" or a menu
// id) and read its answer item ReturnValue. An opener stores it with
// tbmLinkDesktop::SetFlowWindow, calls LoadChart and shows it.
class frmFlow : public QWidget {
    Q_OBJECT
public:
    explicit frmFlow(QWidget* parent = nullptr);

    QLabel* imgTitle = nullptr;
    QLabel* lblCaption = nullptr;
    FlowChart* oFlowChart = nullptr;
    QLabel* ReturnValue = nullptr;

    // Top of the area under the title, twips.
    Q_INVOKABLE double GetTitleHeight() const;
    void SaveChart(const QString& cSubId, const QString& cUserId, const QString& cSysConnString);
    void LoadChart(const QString& cSubId, const QString& cUserId, const QString& cSysConnString,
                   const QDomDocument& oDomMenu, const QString& cAccId);
    // A command from another program; always accepted.
    bool LinkExecute(const QString& text);
    void ChartCommand(const QString& verb, const QString& arg1, const QString& arg2, const QString& extra);
    // The built-in title picture's key for a screen width and style ("Large1", "Small1"...).
    static QString TitlePictureKey(int screenWidthPixels, int style);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyTitlePicture();
    void fitToMainWindow();
    QString m_subId, m_userId, m_connString, m_accId;
    QDomDocument m_menu;
};

} // namespace korva::classic
