#include "app/ui/webview.h"

#include <QCoreApplication>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace vantrel::ui {
namespace {

class EngineWebView final : public WebView {
public:
    EngineWebView(QWebEngineProfile* profile, QWidget* parent) : WebView(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new QWebEngineView(this);
        view_->setPage(new QWebEnginePage(profile, view_));
        view_->setContextMenuPolicy(Qt::NoContextMenu);
        layout->addWidget(view_);
    }
    void navigate(const QString& url) override { view_->setUrl(QUrl(url)); }

private:
    QWebEngineView* view_;
};

}  // namespace

WebViewFactory makeenginewebviews(const QString& profiledir) {
    // One profile for every view of the program, owned by the application.
    auto* profile = new QWebEngineProfile(QStringLiteral("vantrel"), QCoreApplication::instance());
    profile->setPersistentStoragePath(profiledir + QStringLiteral("/storage"));
    profile->setCachePath(profiledir + QStringLiteral("/cache"));
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    // The pages are the service's own small pages: they need no plugins and no access to
    // local files.
    profile->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    return [profile](QWidget* parent) -> WebView* { return new EngineWebView(profile, parent); };
}

}  // namespace vantrel::ui
