#pragma once
#include <QObject>
#include <QString>
#include <QVariantList>
#include <deque>
#include <functional>
#include <vector>

namespace korva::platform {

// Result codes of the print control; 0 is success. Callers turn the others into texts.
namespace PrintCode {
constexpr int Ok = 0;
constexpr int NotInitialised = 1;     // "数据或者格式没有初始化"
constexpr int NoPrinter = 2;          // "系统没有安装打印机"
constexpr int DataEmpty = 1102;       // "数据为空"
constexpr int BadData = 1103;         // "非法数据"
constexpr int ReadDataText = 1105;    // "读取数据串时发生错误"
constexpr int FormatEmpty = 1202;     // "格式为空"
constexpr int BadFormat = 1203;       // "格式非法"
constexpr int ReadFormatFile = 1204;  // "读取格式文件时发生错误"
constexpr int ReadFormatText = 1205;  // "读取格式串时发生错误"
constexpr int PaperSizeNeeded = 1206; // "需要纸张尺寸"
constexpr int NotEnoughFormat = 2001; // "没有足够的格式信息"
constexpr int ExportFailed = 3006;    // "输出失败"
constexpr int RowTooHigh = 10301;     // "设置的行高过大"
// The user closed the printer or file choice without going on: the job ends without a message.
constexpr int Cancelled = -1;
} // namespace PrintCode

// The print control a printing list form carries: takes a data and a format document, then
// previews, prints or exports them. Raises SettingsChanged with the two halves of a changed
// format (settings, then body) when the user changes the page set-up.
class IPrintControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~IPrintControl() override = default;
    // data: the data text (dataIsFile is always false); format: a file path when formatIsFile,
    // else the text of a format document.
    virtual int LoadPrintJob(const QString& data, bool dataIsFile, const QString& format, bool formatIsFile,
                             short reserved) = 0;
    virtual int ShowPreview() = 0;
    // askUser: let the user choose printer and copies first.
    virtual int PrintJob(bool askUser) = 0;
    // fileName empty: the user picks the target file.
    virtual int ExportJob(int kind, const QString& a, const QString& b, const QString& fileName,
                          const QString& e) = 0;

    // Hears how far a print or an export got, once the printer or file is chosen: the step
    // under way and the share done (0 to 1), starting at 0. Empty: nobody listens.
    using Progress = std::function<void(const QString& step, double done)>;
    void setProgress(Progress progress) { m_progress = std::move(progress); }

signals:
    void SettingsChanged(const QString& first, const QString& second);

protected:
    void reportProgress(const QString& step, double done) const {
        if (m_progress)
            m_progress(step, done);
    }

private:
    Progress m_progress;
};

// Test double: records each call with its arguments and answers from a queue of codes (0 when
// the queue is empty).
class ScriptedPrintControl : public IPrintControl {
    Q_OBJECT
public:
    struct Call {
        QString op;
        QVariantList args;
    };
    using IPrintControl::IPrintControl;
    int LoadPrintJob(const QString& data, bool dataIsFile, const QString& format, bool formatIsFile,
                     short reserved) override;
    int ShowPreview() override;
    int PrintJob(bool askUser) override;
    int ExportJob(int kind, const QString& a, const QString& b, const QString& fileName,
                  const QString& e) override;

    void queueResult(int code) { m_results.push_back(code); }
    const std::vector<Call>& calls() const { return m_calls; }
    QStringList ops() const;
    // Raises SettingsChanged as the real control does after a page set-up.
    void raiseSettingsChanged(const QString& first, const QString& second) {
        emit SettingsChanged(first, second);
    }

private:
    int next(Call call);
    std::vector<Call> m_calls;
    std::deque<int> m_results;
};

} // namespace korva::platform
