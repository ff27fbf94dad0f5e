#pragma once
#include "platform/services/PrintControl.h"
#include "platform/services/PrintDocument.h"
#include "platform/services/XmlElement.h"
#include <optional>

class QPrinter;

namespace korva::platform {

// The print control of the list forms: renders the loaded documents with QPainter, previews them
// in a print preview, prints them, and exports them as PDF. A page set-up changed in the preview
// or the print dialog is raised as SettingsChanged.
class ScrivanePrint : public IPrintControl {
    Q_OBJECT
public:
    using IPrintControl::IPrintControl;
    int LoadPrintJob(const QString& data, bool dataIsFile, const QString& format, bool formatIsFile,
                     short reserved) override;
    int ShowPreview() override;
    int PrintJob(bool askUser) override;
    int ExportJob(int kind, const QString& a, const QString& b, const QString& fileName,
                  const QString& e) override;

    // The loaded job, or null before a successful LoadPrintJob.
    const PrintDocument* job() const { return m_loaded ? &m_job : nullptr; }

private:
    void preparePrinter(QPrinter& printer) const;
    // Raises SettingsChanged when the printer's layout or copies differ from what was set.
    void reportChangedSettings(const QPrinter& printer, const QPageLayout& before, int copiesBefore);

    bool m_loaded = false;
    PrintDocument m_job;
    XmlElement m_data;
    XmlElement m_format;
};

} // namespace korva::platform
