// What the sign-in needs of the main window, which shows the login dialog from its own
// creation step: the status line it fills, the route-type box it resets, the version
// reminder it starts, and the captions a language change rewrites at once.
#pragma once

#include <QString>

namespace vantrel::ui {

struct Shell;

class LoginHost {
public:
    virtual ~LoginHost() = default;
    // The status line after an accepted sign-in: `userlabel`, `statuslabel`, `localiplabel`.
    virtual void setsigninlabels(const QString& user, const QString& status,
                                 const QString& localip) = 0;
    // Selects item 0 of the route-type box.
    virtual void selectroutetype0() = 0;
    // Resets the reminder count and starts the version reminder timer (`vercheck`).
    virtual void startversioncheck() = 0;
    // Rewrites the window's captions for the session's language, in caption-table order.
    virtual void applylanguage() = 0;
};

// Creates the login dialog, shows it modally, destroys it. Returns when it has closed;
// `shell.session.signedin` tells whether the user signed in.
void runlogindialog(Shell& shell, LoginHost& host);

}  // namespace vantrel::ui
