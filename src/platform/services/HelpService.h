#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace korva::platform {

// Help topics: the help file "<dir>/HR_TM_<language>.chm" stands for the folder
// "<dir>/HR_TM_<language>/" of HTML pages, one "<context id>.html" per topic, "index.html"
// for the rest.
class HelpService {
public:
    static constexpr int HH_HELP_CONTEXT = 15;
    // Opens the topic; returns 1 when a page was opened, 0 when there is none.
    static int HtmlHelp(QWidget* owner, const QString& helpFile, int command, int contextId);
    // The page of a topic, empty when the help is not installed.
    static QString topicPath(const QString& helpFile, int contextId);

    // Tests: called with the resolved page (possibly empty) instead of opening it.
    using Opener = std::function<int(const QString& helpFile, int contextId, const QString& page)>;
    static void setOpener(Opener opener);
};

} // namespace korva::platform
