// A message loop on a virtual clock: time moves only when a test says so, so a 218000 ms
// report interval runs in microseconds and every firing order is deterministic.
#pragma once

#include <cstdint>
#include <functional>
#include <list>

#include "app/timing.h"

namespace vantrel::testing {

class VirtualEventLoop final : public EventLoop {
public:
    // `starttick` lets a test start near the 32-bit wrap of the tick counter.
    explicit VirtualEventLoop(std::uint32_t starttick = 0);
    ~VirtualEventLoop() override;

    std::uint32_t tickcount() const override { return static_cast<std::uint32_t>(tick0_ + now_); }
    LocalTime localnow() const override;
    // Moves the clock by `pumpstepms` (firing what falls due) and runs `onpump`.
    void processevents() override;
    bool terminating() const override { return terminating_; }
    std::unique_ptr<TimerBackend> maketimer(std::function<void()> fire) override;

    // Moves the clock forward by `ms`, firing every timer that falls due, in due order.
    void advance(std::uint64_t ms);
    // Milliseconds since the loop was made.
    std::uint64_t elapsed() const { return now_; }
    // The local time at elapsed 0 (default 2024-03-05 09:07:03.045).
    void setlocaltime(const LocalTime& t);
    void setterminating(bool on) { terminating_ = on; }
    // How many timers are running.
    size_t activetimers() const;

    std::uint32_t pumpstepms = 1;
    std::function<void()> onpump;  // e.g. let Qt handle its own queue in window tests

private:
    struct VirtualTimer;
    friend struct VirtualTimer;
    VirtualTimer* nextdue(std::uint64_t limit) const;

    std::uint64_t tick0_;
    std::uint64_t now_ = 0;
    bool terminating_ = false;
    std::int64_t epochms_;  // local time at elapsed 0, ms since 1970 (no time zone)
    std::list<VirtualTimer*> timers_;
    std::uint64_t sequence_ = 0;
};

}  // namespace vantrel::testing
