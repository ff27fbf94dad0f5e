// The stand-in host portal: logs in, loads KORVA and runs its menu commands.
#include "PortalApp.h"
#include "PortalWindow.h"
#include "platform/services/MessageLog.h"
#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication::setOrganizationName(QStringLiteral("korva"));
    QCoreApplication::setApplicationName(QStringLiteral("korva-portal"));
    // Help needs no display: answer it before the application object wants one.
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("-h") || a == QLatin1String("--help") || a == QLatin1String("-?")) {
            korva::portal::PortalOptions ignored;
            QString error, help;
            korva::portal::PortalOptions::parse({QStringLiteral("korva-portal"), a}, &ignored, &error, &help);
            help.replace(QStringLiteral("<executable_name>"), QStringLiteral("korva-portal"));
            std::fprintf(stdout, "%s", qPrintable(help));
            return 0;
        }
    }
    // Warnings and errors of the portal and of the library it loads go to the per-user log too.
    korva::platform::MessageLog::install(korva::platform::MessageLog::defaultPath());
    // The classic library's browser window loads a web engine, which asks for this before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    korva::portal::PortalOptions options;
    QString error;
    QString help;
    if (!korva::portal::PortalOptions::parse(app.arguments(), &options, &error, &help)) {
        std::fprintf(stderr, "korva-portal: %s\n", qPrintable(error));
        return 2;
    }
    if (!help.isEmpty()) {
        std::fprintf(stdout, "%s", qPrintable(help));
        return 0;
    }
    int rc = 0;
    {
        korva::portal::PortalApp portal;
        if (!portal.start(options, &error)) {
            if (error.isEmpty())
                return 0; // login cancelled
            std::fprintf(stderr, "korva-portal: %s\n", qPrintable(error));
            return 1;
        }
        // The classic library shows its own main window; closing it ends the program.
        if (!portal.classic())
            portal.window()->show();
        rc = app.exec();
    }
    return rc;
}
