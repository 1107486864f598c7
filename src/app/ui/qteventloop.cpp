/*
 * Gives the logic Qt's clock, local time, event pumping, shutdown detection and timers.
 * processevents pumps the queue with a bounded wait, terminating reads the flag set by the
 * constructor's aboutToQuit hook, and maketimer wraps a QTimer whose timeout calls the given
 * callback.
 */
#include "app/ui/qteventloop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

#include <ctime>

namespace vantrel::ui {
namespace {

class QtTimerBackend final : public TimerBackend {
public:
    explicit QtTimerBackend(std::function<void()> fire) {
        // A precise timer keeps intervals close to the requested milliseconds instead of letting
        // Qt coarsen them.
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [f = std::move(fire)] { f(); });
    }
    void start(std::uint32_t ms) override { timer_.start(static_cast<int>(ms)); }
    void stop() override { timer_.stop(); }

private:
    QTimer timer_;
};

}  // namespace

QtEventLoop::QtEventLoop() {
    // Without an application object nothing is hooked, and terminating() already reports true.
    if (auto* app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, [this] { quitting_ = true; });
    }
}

std::uint32_t QtEventLoop::tickcount() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // CLOCK_MONOTONIC ignores wall-clock changes; e.g. 12 s and 345678901 ns give 12345 ms, and
    // the cast keeps only the low 32 bits, so the count wraps after about 49.7 days.
    auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

LocalTime QtEventLoop::localnow() const {
    QDateTime now = QDateTime::currentDateTime();
    QDate d = now.date();
    QTime t = now.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
}

void QtEventLoop::processevents() {
    // A short single-shot timer bounds the wait for more events.
    QTimer::singleShot(5, Qt::PreciseTimer, [] {});
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool QtEventLoop::terminating() const {
    return quitting_ || QCoreApplication::closingDown() || QCoreApplication::instance() == nullptr;
}

std::unique_ptr<TimerBackend> QtEventLoop::maketimer(std::function<void()> fire) {
    return std::make_unique<QtTimerBackend>(std::move(fire));
}

}  // namespace vantrel::ui
