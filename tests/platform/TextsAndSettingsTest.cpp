/*
 * Exercises the platform services through their public calls: text lookup, settings, component
 * creation, message boxes, translations and the log. The simpler tests call a service and compare
 * the result. The tests that open a real box first arm a single-shot timer, because the call that
 * shows the box does not return until the box closes; the timer's lambda runs inside the box's
 * event loop, looks at the active modal widget and closes it. Settings folders, the registry,
 * translators and the log are shared by the whole process, so their state outlasts a call and the
 * order of setting and resetting them matters.
 */
#include "platform/controls/WaitCursor.h"
#include "platform/controls/WaitDialog.h"
#include "platform/services/LangTexts.h"
#include "platform/services/MessageBox.h"
#include "platform/services/MessageLog.h"
#include "platform/services/ProgIdRegistry.h"
#include "platform/services/QtTranslations.h"
#include "platform/services/Settings.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

using namespace korva::platform;

TEST(StringTable, KnownKeyGivesItsTextAndUnknownKeyItself) {
    clsStringTable t;
    EXPECT_EQ(t.GetString("ZN.HR.TM.KORVA.tbmDataImport.0017"), QStringLiteral("考勤休假管理"));
    // A missing key is no error: the key comes back unchanged, so the caller still has something
    // to show.
    EXPECT_EQ(t.GetString("ZN.HR.TM.KORVA.nothing.999"), "ZN.HR.TM.KORVA.nothing.999");
}

TEST(ResFormatter, HighIndexesDoNotEatLowOnes) {
    clsStringTable t;
    clsResFormatter f(&t);
    // Eleven arguments: %1 must not take the start of %10 or %11.
    TResource r{"%1,%10,%11,%2", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}};
    // Placeholders count from one, so %10 is "j" and %11 is "k". Plain replacement starting with
    // %1 would give "a0" and "a1" in their places.
    EXPECT_EQ(f.Format(r), "a,j,k,b");
}

TEST(DefaultAnswers, ByButtonCode) {
    // The answer depends on the whole code, not only on the button set: 292 is 36 plus 256, and
    // that addition turns the answer from MsgYes to MsgNo.
    struct Case {
        int buttons, answer;
    } cases[] = {{0, MsgOk}, {35, MsgYes}, {36, MsgYes}, {64, MsgOk}, {65, MsgOk}, {292, MsgNo}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons);
        EXPECT_EQ(defaultAnswer(c.buttons), c.answer);
    }
}

TEST(ScriptedBox, RecordsPromptsAndAnswersInOrder) {
    ScriptedMessageBox box;
    // One answer is queued for two prompts. The first call uses it up, and the second falls back
    // to the default for code 36, which is MsgYes.
    box.queueAnswer(MsgNo);
    EXPECT_EQ(box.ShowMsgBox("q1", 36, "t", "", 0), MsgNo);
    EXPECT_EQ(box.ShowMsgBox("q2", 36, "t", "", 0), MsgYes);
    EXPECT_EQ(box.prompts(), QStringList({"q1", "q2"}));
}

TEST(Settings, MachineValuesAndPerUserValuesLiveInTheGivenFolder) {
    QTemporaryDir tmp;
    Settings::setBaseDir(tmp.path());
    QString v;
    // The read has to come before the write: it shows that a value which was never stored is
    // reported by the return value.
    EXPECT_FALSE(Settings::readMachineValue("SOFTWARE\\QvSoft\\RQ\\V5.600\\Appearance", "Toolbar Style", &v));
    Settings::writeMachineValue("SOFTWARE\\QvSoft\\RQ\\V5.600\\Appearance", "Toolbar Style", "P");
    EXPECT_TRUE(Settings::readMachineValue("SOFTWARE\\QvSoft\\RQ\\V5.600\\Appearance", "Toolbar Style", &v));
    EXPECT_EQ(v, "P");
    Settings::SaveRegEdit("TM0107", "PageSize", 50, "u1");
    // The last but one argument is the default. User u1 gets the stored 50, while u2, for whom
    // nothing was saved, gets 30.
    EXPECT_EQ(Settings::GetRegEdit("TM0107", "PageSize", 30, "u1").toInt(), 50);
    EXPECT_EQ(Settings::GetRegEdit("TM0107", "PageSize", 30, "u2").toInt(), 30);
    // The base folder is static state and the temporary folder is deleted when the test ends, so
    // the setting must not outlive it.
    Settings::setBaseDir({});
}

namespace {
struct Thing : IComponent {
    int n = 7;
};
} // namespace

TEST(ProgIds, CreateByIdentifierCaseInsensitively) {
    ProgIdRegistry::instance().add("Test.Thing", [] { return std::make_unique<Thing>(); });
    auto t = ProgIdRegistry::instance().create<Thing>("test.thing");
    ASSERT_TRUE(t);
    // The 7 comes from the member's initializer, which shows that the factory's own object arrives
    // with its concrete type.
    EXPECT_EQ(t->n, 7);
    EXPECT_FALSE(ProgIdRegistry::instance().create<Thing>("Test.Other"));
    // The registry is a single instance for the process, so an entry left here would be visible to
    // later tests.
    ProgIdRegistry::instance().remove("Test.Thing");
}


// Qt's own words in message boxes and file dialogs come in Chinese, and without the files they
// stay English with no complaint.
TEST(QtTranslations, DialogButtonsSpeakChineseAndFallBackQuietly) {
    using namespace korva::platform;
    // Translators may already be installed in this process. Without removing them first, the
    // English "OK" below could not be expected.
    removeQtTranslations();
    EXPECT_FALSE(installQtTranslations({QStringLiteral("/nonexistent")}));
    EXPECT_EQ(QMessageBox(QMessageBox::NoIcon, {}, {}, QMessageBox::Ok).buttons().value(0)->text(), "OK");

    ASSERT_TRUE(installQtTranslations()) << "qt6-translations-l10n is not installed";
    EXPECT_TRUE(installQtTranslations()); // a second caller (the library) adds nothing

    // Each case names the button to click by its translated text, mnemonic included, so a wrong
    // translation leaves nothing to press as well as failing the comparison of texts.
    struct Case {
        int buttons;
        QString press;
        QStringList texts;
        int answer;
    } cases[] = {
        {0, QStringLiteral("确定"), {QStringLiteral("确定")}, MsgOk},
        {1, QStringLiteral("取消"), {QStringLiteral("确定"), QStringLiteral("取消")}, MsgCancel},
        {36, QStringLiteral("否(&N)"), {QStringLiteral("是(&Y)"), QStringLiteral("否(&N)")}, MsgNo},
        {35, QStringLiteral("是(&Y)"), {QStringLiteral("是(&Y)"), QStringLiteral("否(&N)"), QStringLiteral("取消")}, MsgYes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        QStringList seen;
        // Capturing locals by reference works because ShowMsgBox keeps this iteration's scope
        // alive until the click closes the box.
        QTimer::singleShot(50, [&seen, &c] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            // Only buttons sitting directly in the button box are counted, so any other button
            // inside the dialog does not disturb the expected list.
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                if (qobject_cast<QDialogButtonBox*>(b->parentWidget()))
                    seen << b->text();
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                if (b->text() == c.press) {
                    // The click ends the box, so the search stops here and does not go on through
                    // its widgets.
                    b->click();
                    return;
                }
        });
        QtMessageBox box;
        EXPECT_EQ(box.ShowMsgBox(QStringLiteral("是否删除？"), c.buttons, QStringLiteral("提示"), {}, 0), c.answer);
        // Button order differs between platform styles and the child search promises no visual
        // order, so both lists are sorted before they are compared.
        seen.sort();
        QStringList expected = c.texts;
        expected.sort();
        EXPECT_EQ(seen, expected);
    }

    // The save dialog of an export.
    QStringList seen;
    QTimer::singleShot(50, [&seen] {
        // The cast succeeds only for Qt's own widget dialog; a native file dialog would not be an
        // active modal widget.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        for (QDialogButtonBox* bb : dialog->findChildren<QDialogButtonBox*>())
            for (QAbstractButton* b : bb->buttons())
                seen << b->text();
        // Rejecting closes the dialog without a choice, which is why the call below must return an
        // empty name.
        dialog->reject();
    });
    EXPECT_TRUE(FileDialogService::getSaveFileName(nullptr, QStringLiteral("输出"), QStringLiteral("人员"),
                                                   QStringLiteral("PDF 文件 (*.pdf)"))
                    .isEmpty());
    seen.sort();
    EXPECT_EQ(seen, QStringList({QStringLiteral("保存(&S)"), QStringLiteral("取消")}));
    // The print preview text is looked up directly by context and source string, so no preview has
    // to be opened.
    EXPECT_EQ(QCoreApplication::translate("QPrintPreviewDialog", "Print Preview"), QStringLiteral("打印预览"));
}

// A message asked during a long step: the wait note and the wait cursor step aside while the box
// is up, and come back for the rest of the step.
TEST(QtMessageBoxTest, AWaitNoteStepsAsideWhileAMessageIsUp) {
    QWidget form;
    form.resize(400, 300);
    form.show();
    korva::platform::WaitCursor busy;
    korva::platform::WaitDialog note(&form, QStringLiteral("正在处理，请等待..."));
    ASSERT_TRUE(note.isVisible());
    // Both observed values start as the opposite of what is expected, so a timer that never ran
    // makes the test fail.
    bool noteShownWithBox = true;
    Qt::CursorShape cursorWithBox = Qt::WaitCursor;
    QTimer::singleShot(50, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        noteShownWithBox = note.isVisible();
        // With no override cursor this pointer is null and the wait shape stays recorded. The test
        // therefore asks for an arrow set as the override, not merely for the wait cursor to be
        // gone.
        if (const QCursor* c = QGuiApplication::overrideCursor())
            cursorWithBox = c->shape();
        for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
            if (qobject_cast<QDialogButtonBox*>(b->parentWidget())) {
                b->click();
                return;
            }
    });
    korva::platform::QtMessageBox box;
    box.ShowMsgBox(QStringLiteral("显示未刷卡人员的数据没有成功，请重试！"), 64, QStringLiteral("提示"), {}, 0);
    EXPECT_FALSE(noteShownWithBox);
    EXPECT_EQ(cursorWithBox, Qt::ArrowCursor);
    EXPECT_TRUE(note.isVisible());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
}

// A short message under a long title: the box is wide enough for the window manager to show the
// whole title beside the window's icon and buttons.
TEST(QtMessageBoxTest, TheBoxShowsItsWholeTitle) {
    for (const QString& title : {QStringLiteral("考勤休假管理"), QStringLiteral("删除确认消息框"), QStringLiteral("提示信息")}) {
        SCOPED_TRACE(title.toStdString());
        int width = 0;
        QTimer::singleShot(50, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            // The width has to be taken while the box is up, before the click closes it.
            width = modal->width();
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                if (qobject_cast<QDialogButtonBox*>(b->parentWidget())) {
                    b->click();
                    return;
                }
        });
        korva::platform::QtMessageBox box;
        box.ShowMsgBox(QStringLiteral("成功！"), 64, title, {}, 0);
        // The title sets a lower bound only; the message or the buttons may make the box wider.
        EXPECT_GE(width, korva::platform::widthForTitle(title));
    }
}

// The native window of a box is made before the box has laid itself out, and a window manager
// may report that first size back after the box is shown: the box stays whole, at the size it
// laid itself out at, and is not fixed at the reported one.
TEST(QtMessageBoxTest, ABoxStaysWholeWhenItsFirstSizeIsReportedBack) {
    QWidget form;
    form.resize(400, 300);
    form.show();
    for (const QSize reported : {QSize(100, 30), QSize(60, 20)}) {
        SCOPED_TRACE(reported.width());
        // A default QSize is invalid, so the validity check after the box closes tells whether the
        // lambda got as far as measuring.
        QSize laidOut, after, fixed;
        QTimer::singleShot(50, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            laidOut = modal->size();
            // As the window system tells it, past the box's limits; then the box lays out again.
            modal->windowHandle()->resize(reported);
            // The event queue takes ownership of the posted event. The wait that follows runs a
            // nested event loop, so the resize and the new layout are both handled before the size
            // is read again.
            QCoreApplication::postEvent(modal, new QEvent(QEvent::LayoutRequest));
            QTest::qWait(50);
            after = modal->size();
            // A widget fixed in size has its maximum equal to that size, so this shows which size
            // the box was fixed at.
            fixed = modal->maximumSize();
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                if (qobject_cast<QDialogButtonBox*>(b->parentWidget())) {
                    b->click();
                    return;
                }
        });
        korva::platform::QtMessageBox box;
        box.ShowMsgBox(QStringLiteral("补加班的日期只能在对于刷卡的前后各一天的范围之内！"), 16,
                       QStringLiteral("考勤休假管理"), {}, 0);
        ASSERT_TRUE(laidOut.isValid());
        // Makes sure the reported size really was smaller; otherwise an unchanged box would prove
        // nothing.
        EXPECT_GT(laidOut.height(), reported.height());
        EXPECT_EQ(after, laidOut);
        EXPECT_EQ(fixed, laidOut);
    }
}

// A box opens over the window that asked it, the modal dialog in front when one is, and whole
// on the screen however near its edge that window stands.
TEST(QtMessageBoxTest, TheBoxOpensOverTheWindowThatAskedItWholeOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The corner case puts a 300x200 window 150 left of the right edge and 80 above the bottom, so
    // about half its width and more than half its height lie off the screen.
    struct Case {
        const char* name;
        QRect window;
        bool dialogInFront;
    } cases[] = {
        {"a window off the screen's middle", QRect(screen.left() + 40, screen.top() + 60, 360, 240), false},
        {"a window at the bottom right corner", QRect(screen.right() - 150, screen.bottom() - 80, 300, 200),
         false},
        {"a dialog in front of its window", QRect(screen.left() + 20, screen.top() + 30, 500, 400), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setGeometry(c.window);
        window.show();
        window.activateWindow();
        // Activation is asynchronous, so the box may be asked for only once the window system has
        // made this window the active one.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QDialog dialog(&window);
        QWidget* asker = &window;
        if (c.dialogInFront) {
            dialog.setModal(true);
            dialog.resize(200, 120);
            dialog.show();
            // The offset keeps the two centres apart: the 200x120 dialog is centred near (360,
            // 280) within the 500x400 window, whose own centre is near (250, 200). A box centred
            // on the wrong one is then far outside the tolerance of 2.
            dialog.move(c.window.topLeft() + QPoint(260, 220));
            dialog.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            asker = &dialog;
        }
        QWidget* owner = nullptr;
        QRect box;
        bool shownWhole = false;
        QTimer::singleShot(50, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            // A box without a parent gives null here, which matches no asker and fails the
            // comparison below.
            owner = modal->parentWidget() ? modal->parentWidget()->window() : nullptr;
            box = modal->geometry();
            // A box squeezed below its minimum hint would cut its contents even if its position
            // were right.
            shownWhole = box.height() >= modal->minimumSizeHint().height();
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                if (qobject_cast<QDialogButtonBox*>(b->parentWidget())) {
                    b->click();
                    return;
                }
        });
        korva::platform::QtMessageBox().ShowMsgBox(QStringLiteral("输出成功！"), 64,
                                                   QStringLiteral("考勤休假管理"), {}, 0);
        EXPECT_EQ(owner, asker);
        EXPECT_TRUE(shownWhole) << box.height();
        EXPECT_TRUE(screen.contains(box))
            << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
        // Centred over the asker, unless that would leave the screen.
        const QRect kept = box.translated(asker->geometry().center() - box.center());
        if (screen.contains(kept)) {
            // Integer centres of odd and even sizes can differ by a pixel on each axis, hence the
            // 2.
            EXPECT_LE((box.center() - asker->geometry().center()).manhattanLength(), 2);
        } else {
            // For the corner window the centre itself lies below the screen, so exact centring is
            // impossible and overlap is all that is asked.
            EXPECT_TRUE(box.intersects(asker->geometry()));
        }
    }
}

// Warnings and errors, Qt's own among them (raised in another module of the process, as the
// loaded library's are), reach the log file in the data folder; debug lines do not. Past its bound
// the file starts afresh beside one older file, neither over the bound.
TEST(MessageLogTest, WarningsAndErrorsReachTheBoundedFile) {
    QTemporaryDir dir;
    // The default log path is derived from the data root, so the root must be set before the path
    // is asked for.
    Settings::setDataRoot(dir.path());
    const QString path = MessageLog::defaultPath();
    EXPECT_EQ(path, dir.path() + QStringLiteral("/korva.log"));
    ASSERT_TRUE(MessageLog::install(path, 4096));
    // A second install is refused while one is active, and the lines below still go to the first
    // file.
    EXPECT_FALSE(MessageLog::install(dir.path() + QStringLiteral("/other.log")));
    const auto text = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    qWarning("korva test: a warning %d", 1);
    qCritical() << "korva test: an error";
    qDebug("korva test: a debug line");
    // Connecting null objects fails harmlessly and makes Qt itself issue a warning that names
    // QObject::connect.
    QObject::connect(nullptr, SIGNAL(destroyed()), nullptr, SLOT(deleteLater()));
    const QString first = text(path);
    EXPECT_TRUE(first.contains(QStringLiteral(" warning ")) && first.contains("korva test: a warning 1"))
        << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral(" error ")) && first.contains("korva test: an error"));
    EXPECT_TRUE(first.contains("QObject::connect")) << first.toStdString();
    EXPECT_FALSE(first.contains("debug line"));

    // Each message is 46 characters, so 200 of them make 9200 bytes before anything the log adds.
    // That exceeds two files of 4096, so the older file must itself be replaced at least once.
    for (int i = 0; i < 200; ++i)
        qWarning("korva test: line %03d of a long run of warnings", i);
    // Uninstalling comes before the next warning, which must not reach the file, and before the
    // data root is reset.
    MessageLog::uninstall();
    qWarning("korva test: after the log");
    Settings::setDataRoot({});
    EXPECT_LE(QFileInfo(path).size(), 4096);
    EXPECT_LE(QFileInfo(path + ".1").size(), 4096);
    // The older file must be nearly full, which shows that the switch happens close to the bound
    // and not early.
    EXPECT_GT(QFileInfo(path + ".1").size(), 3000);
    // The newest line belongs in the current file and not in the older one, which proves the
    // direction of the switch.
    EXPECT_TRUE(text(path).contains("line 199 of")) << text(path).toStdString();
    EXPECT_FALSE(text(path + ".1").contains("line 199 of"));
    EXPECT_FALSE(text(path).contains("after the log"));
    EXPECT_FALSE(QFile::exists(path + ".2"));
}
