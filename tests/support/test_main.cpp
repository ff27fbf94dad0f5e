#include "platform/services/MessageBox.h"
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("korva-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("korva-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    // A box shown inside a transaction holds its locks while the clerk reads it.
    korva::platform::setHeldWhileShownHandler([](const QString& what) {
        ADD_FAILURE() << "shown with a transaction open: " << what.toStdString();
    });
    return RUN_ALL_TESTS();
}
