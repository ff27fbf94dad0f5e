#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace korva::classic {

// The page of the browser window: the web engine's view behind a plain interface. The engine
// lives in a module of its own beside the classic library, loaded when the window first opens,
// so that a clerk who never opens the browser never pays for loading it. Header only: the
// module shares no code with the library but this.
class BrowserControl {
public:
    virtual ~BrowserControl() = default;
    // The view itself, a child of the window.
    virtual QWidget* widget() = 0;
    // False, with nothing loaded, when the text is no address or one the engine would never load.
    virtual bool Navigate(const QString& address) = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Refresh() = 0;
    virtual void Stop() = 0;
    // From a navigation asked for until its page has loaded or failed.
    virtual bool Busy() const = 0;
    // The page's title (its address when it has none).
    virtual QString LocationName() const = 0;
    // Ends the boxes the page has open (its alert, question or prompt), as Cancel.
    virtual void EndBoxes() = 0;
    // Each time a page has loaded or failed; not for a load that was stopped.
    std::function<void()> DownloadComplete;
    // When the page's first box opens (true) and its last one closes (false): the window's own
    // controls wait with the page meanwhile.
    std::function<void(bool)> BoxesShown;
};

// The module's one entry point; null when the engine cannot be had.
using MakeBrowserControlFn = BrowserControl* (*)(QWidget* parent);
inline constexpr const char* kMakeBrowserControl = "KorvaMakeBrowserControl";

} // namespace korva::classic
