// The program's message loop: Qt's, behind the EventLoop abstraction the logic uses.
#pragma once

#include "app/timing.h"

namespace vantrel::ui {

class QtEventLoop final : public EventLoop {
public:
    QtEventLoop();
    std::uint32_t tickcount() const override;
    LocalTime localnow() const override;
    // Runs what is pending; when nothing is, waits for the next event for at most a few
    // milliseconds, so a long wait stays responsive without spinning a core.
    void processevents() override;
    bool terminating() const override;
    std::unique_ptr<TimerBackend> maketimer(std::function<void()> fire) override;

private:
    bool quitting_ = false;  // set once the application has been asked to quit
};

}  // namespace vantrel::ui
