#pragma once
#include <QPointer>
#include <QWidget>
#include <vector>

class QLabel;
class QProgressBar;

namespace korva::platform {

// "Please wait" note shown over a form while a long step runs; gone when destroyed.
class WaitDialog : public QWidget {
    Q_OBJECT
public:
    explicit WaitDialog(QWidget* owner, const QString& text);
    ~WaitDialog() override;
    void setText(const QString& text);
    QString text() const;
    void setTextColor(const QColor& color);

    // A long step shows how far it got: the step under way and the share done (0 to 1). The
    // note repaints at once and handles no other event, so nothing else can start meanwhile.
    void setProgress(const QString& step, double done);
    QString stepText() const;
    int progressValue() const; // percent; -1 before the first setProgress

private:
    QLabel* m_label;
    QLabel* m_step = nullptr;
    QProgressBar* m_bar = nullptr;
};

// While one lives, the wait notes shown are hidden and a wait cursor gives way to the arrow: a
// message or a question asked during a long step is neither covered by a note nor read as still
// waiting. Both come back when it goes.
class WaitNotesHidden {
public:
    WaitNotesHidden();
    ~WaitNotesHidden();
    WaitNotesHidden(const WaitNotesHidden&) = delete;
    WaitNotesHidden& operator=(const WaitNotesHidden&) = delete;

private:
    std::vector<QPointer<WaitDialog>> m_hidden;
    bool m_arrow = false;
};

} // namespace korva::platform
