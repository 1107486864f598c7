// Time and the message loop. Every timer the program runs is a `Timer` bound to one
// `EventLoop`; the program backs the loop with Qt's, tests with a virtual clock they
// advance by hand. Nothing below the windows reads the wall clock except through here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace vantrel {

// A local calendar time, as the entry names and session identifiers print it.
struct LocalTime {
    int year = 0;   // 4 digits
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0;
    int second = 0;
    int millisecond = 0;  // 0..999
};

// The scheduling half of one timer, provided by a loop.
class TimerBackend {
public:
    virtual ~TimerBackend() = default;
    // (Re)starts periodic firing every `ms` milliseconds, counted from now.
    virtual void start(std::uint32_t ms) = 0;
    virtual void stop() = 0;
};

class EventLoop {
public:
    virtual ~EventLoop() = default;

    // Milliseconds since an arbitrary start; wraps at 2^32 like the system tick count, so
    // callers compare differences as unsigned 32-bit values.
    virtual std::uint32_t tickcount() const = 0;

    // The local time now.
    virtual LocalTime localnow() const = 0;

    // Runs the events that are pending now (timers due, input, repaints) and returns.
    virtual void processevents() = 0;

    // True once the application has been asked to end; long waits stop early.
    virtual bool terminating() const = 0;

    // A timer backend that calls `fire` on this loop each time it is due.
    virtual std::unique_ptr<TimerBackend> maketimer(std::function<void()> fire) = 0;
};

// A periodic timer in the manner of the behaviour's timers: created disabled; enabling it
// (or changing its interval while enabled) starts a fresh period; it keeps firing until
// disabled. A handler may disable or re-enable its own timer.
class Timer {
public:
    explicit Timer(EventLoop& loop, std::uint32_t intervalms = 1000);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void setinterval(std::uint32_t ms);
    std::uint32_t interval() const { return interval_; }
    void setenabled(bool on);
    bool enabled() const { return enabled_; }
    // The handler; replaced, not chained.
    void ontimer(std::function<void()> handler) { handler_ = std::move(handler); }

private:
    void fire();

    std::uint32_t interval_;
    bool enabled_ = false;
    std::function<void()> handler_;
    std::unique_ptr<TimerBackend> backend_;
};

// Waits `ms` milliseconds by processing pending events again and again, without sleeping,
// until the time has passed (unsigned 32-bit tick differences, so a wrap cannot stall it)
// or the application is terminating. Timer handlers and clicks run during the wait.
void waitms(EventLoop& loop, std::uint32_t ms);

}  // namespace vantrel
