// What every window of the program is given: the configuration, the platform layers, the
// session, the message loop and the seams tests replace (boxes, web views, the desktop's
// URL handler). Built once at start by the program, or by a test.
#pragma once

#include <QString>

#include <functional>

#include "app/configuration.h"
#include "app/language.h"
#include "app/sessionstate.h"
#include "app/timing.h"
#include "app/ui/prompts.h"
#include "app/ui/webview.h"
#include "platform/platform.h"

namespace vantrel::ui {

struct Shell {
    Configuration& config;
    platform::Platform& platform;
    SessionState& session;
    EventLoop& loop;
    Prompts& prompts;
    WebViewFactory makewebview;
    // Opens an address with the desktop's default handler; false when it could not.
    std::function<bool(const QString& url)> openurl;
    // Runs the sign-in for the main window (the login dialog in the program; tests fake it).
    std::function<void(class LoginHost& host)> showlogin;
    // Ends the process with an exit code (the program exits; tests record it).
    std::function<void(int code)> endprocess;

    Localizer localizer() const { return Localizer(session, *platform.textmap); }
    // The text to show for an English/Simplified pair, as a QString.
    QString tr(std::string_view english, std::string_view simplified) const {
        return QString::fromStdString(localizer()(english, simplified));
    }
    QString title() const { return QString::fromUtf8(applicationtitle.data(), applicationtitle.size()); }
};

}  // namespace vantrel::ui
