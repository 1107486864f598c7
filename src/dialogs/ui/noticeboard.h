// The notice board shown beside the login dialog: the service's notice page.
#pragma once

#include <QWidget>

namespace vantrel::ui {

struct Shell;
class WebView;

class TForm5 final : public QWidget {
public:
    explicit TForm5(Shell& shell, QWidget* parent = nullptr);
    WebView* web() const { return web_; }

protected:
    // Each show navigates to the notice page again.
    void showEvent(QShowEvent* event) override;

private:
    Shell& shell_;
    WebView* web_;
};

}  // namespace vantrel::ui
