/*
 * Plays a print control without printing: the four job methods pack their name and arguments into
 * a Call and pass it to next, which records it and picks the result code.
 */
#include "platform/services/PrintControl.h"

namespace korva::platform {

int ScriptedPrintControl::next(Call call) {
    m_calls.push_back(std::move(call));
    // The call is already recorded here, so failing ones show up too. With only 2 queued, the
    // first call returns 2 and the second 0.
    if (m_results.empty())
        return PrintCode::Ok;
    const int code = m_results.front();
    m_results.pop_front();
    return code;
}

int ScriptedPrintControl::LoadPrintJob(const QString& data, bool dataIsFile, const QString& format,
                                       bool formatIsFile, short reserved) {
    return next({QStringLiteral("LoadPrintJob"), {data, dataIsFile, format, formatIsFile, int(reserved)}});
}

int ScriptedPrintControl::ShowPreview() {
    return next({QStringLiteral("ShowPreview"), {}});
}

int ScriptedPrintControl::PrintJob(bool askUser) {
    return next({QStringLiteral("PrintJob"), {askUser}});
}

int ScriptedPrintControl::ExportJob(int kind, const QString& a, const QString& b, const QString& fileName,
                                    const QString& e) {
    return next({QStringLiteral("ExportJob"), {kind, a, b, fileName, e}});
}

// Lists the operation names in call order, repeats included.
QStringList ScriptedPrintControl::ops() const {
    QStringList out;
    for (const auto& c : m_calls)
        out << c.op;
    return out;
}

} // namespace korva::platform
