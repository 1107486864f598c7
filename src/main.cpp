// Program start: configuration, platform layers, then the main window, whose creation runs
// the sign-in. The program takes no command-line arguments.
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "app/configuration.h"
#include "app/language.h"
#include "app/sessionstate.h"
#include "app/ui/loginhost.h"
#include "app/ui/mainwindow.h"
#include "app/ui/prompts.h"
#include "app/ui/qteventloop.h"
#include "app/ui/shell.h"
#include "app/ui/uipost.h"
#include "app/ui/webview.h"
#include "platform/platform.h"
#include "platform/registry/registry.h"

int main(int argc, char** argv) {
    using namespace vantrel;

    // The embedded browser needs shared GL contexts before the application exists, and its
    // sandbox refuses to start as root, which route and DNS control need.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // No arguments are read: only the program name reaches Qt.
    int qtargc = argc > 0 ? 1 : 0;
    QApplication app(qtargc, argv);
    const QString title = QString::fromUtf8(applicationtitle.data(),
                                            static_cast<qsizetype>(applicationtitle.size()));
    QGuiApplication::setApplicationDisplayName(title);
    QApplication::setQuitOnLastWindowClosed(false);  // only the main window's close ends us

    Configuration config = loadconfiguration();
    for (const auto& line : config.problems) std::cerr << "vantrel: " << line << '\n';

    platform::Platform platform;
    try {
        platform = platform::makeplatform(config.platform, ui::uithreadpost());
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, title, QString::fromStdString(e.what()));
        return 1;
    }
    if (platform.registry) {
        for (const auto& line : platform.registry->takeproblems()) std::cerr << "vantrel: " << line << '\n';
    }

    SessionState session;
    session.appfolder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toStdString() + "/";

    ui::QtEventLoop loop;
    ui::QtPrompts prompts;
    ui::Shell shell{config, platform, session, loop, prompts, {}, {}, {}, {}};
    shell.makewebview = ui::makeenginewebviews(QString::fromStdString(config.platform.webprofiledir));
    shell.openurl = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
    shell.showlogin = [&shell](ui::LoginHost& host) { ui::runlogindialog(shell, host); };
    shell.endprocess = [](int code) {
        // The close sequence has undone everything it changed; end at once.
        std::fflush(nullptr);
        std::_Exit(code);
    };

    ui::Tfrmmain window(shell);
    window.FormCreate();
    window.show();
    return app.exec();
}
