/*
 * Wires a Shell to in-memory recorders: its web view factory, URL opener and process-end hooks
 * append to this object's lists instead of acting, so tests read them afterwards.
 */
#include "support/gui/testshell.h"

#include <QCoreApplication>

namespace vantrel::testing {

// Member order matters here: config precedes platform, and shell is declared last, so every
// reference it takes points at an already built member.
TestShell::TestShell()
    : platform(platform::makeplatform(config.platform)),
      shell{config, platform, session, loop, prompts, {}, {}, {}, {}} {
    shell.makewebview = [this](QWidget* parent) {
        auto* view = new ui::RecordingWebView(parent);
        webviews.push_back(view);
        return view;
    };
    shell.openurl = [this](const QString& url) {
        opened.push_back(url);
        return true;
    };
    shell.endprocess = [this](int code) { exits.push_back(code); };
    // Window tests let Qt deliver its own events while the virtual clock moves.
    loop.onpump = [] { QCoreApplication::processEvents(); };
}

QStringList TestShell::shown() const {
    QStringList out;
    for (const auto& s : prompts.shown) out.push_back(s.text);
    return out;
}

}  // namespace vantrel::testing
