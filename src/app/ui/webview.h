// The embedded browser areas (banner, web panels, notice board). The program uses real
// web views; window tests use recording ones that only remember where they were sent.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace vantrel::ui {

class WebView : public QWidget {
public:
    using QWidget::QWidget;
    virtual void navigate(const QString& url) = 0;
};

using WebViewFactory = std::function<WebView*(QWidget* parent)>;

// Real web views over one profile whose storage and cache live under `profiledir`
// ("storage/" and "cache/"), the folder the browser-data purge cleans.
WebViewFactory makeenginewebviews(const QString& profiledir);

// Remembers every navigation; shows nothing.
class RecordingWebView final : public WebView {
public:
    using WebView::WebView;
    void navigate(const QString& url) override { visited.push_back(url); }
    QStringList visited;
};

}  // namespace vantrel::ui
