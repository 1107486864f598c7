// Everything a window test needs to build a window: the simulated platform (with real HTTP
// and the real character map), a virtual clock, scripted message boxes, recording web
// views, and recorders for the desktop's URL handler and the process end.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "app/configuration.h"
#include "app/sessionstate.h"
#include "app/ui/prompts.h"
#include "app/ui/shell.h"
#include "app/ui/webview.h"
#include "platform/platform.h"
#include "support/virtualloop.h"

namespace vantrel::testing {

class TestShell {
public:
    // Endpoints default to the configuration's; tests point them at their own servers.
    TestShell();
    TestShell(const TestShell&) = delete;
    TestShell& operator=(const TestShell&) = delete;

    Configuration config;
    platform::Platform platform;
    SessionState session;
    VirtualEventLoop loop;
    ui::ScriptedPrompts prompts;
    QStringList opened;      // addresses given to the desktop's URL handler
    std::vector<int> exits;  // exit codes asked for
    std::vector<ui::RecordingWebView*> webviews;  // every web view made, in order
    ui::Shell shell;

    // The texts of every box shown so far.
    QStringList shown() const;
};

}  // namespace vantrel::testing
