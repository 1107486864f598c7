/*
 * Timer keeps its interval and enabled state itself and asks the loop-supplied backend to start or
 * stop only when that state allows firing. waitms spins on the loop's events against its tick
 * count.
 */
#include "app/timing.h"

namespace vantrel {

Timer::Timer(EventLoop& loop, std::uint32_t intervalms)
    : interval_(intervalms), backend_(loop.maketimer([this] { fire(); })) {}

void Timer::setinterval(std::uint32_t ms) {
    interval_ = ms;
    if (!enabled_) return;
    if (interval_ > 0) {
        backend_->start(interval_);
    } else {
        backend_->stop();  // an interval of 0 never fires
    }
}

void Timer::setenabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    if (on && interval_ > 0) {
        backend_->start(interval_);
    } else {
        backend_->stop();
    }
}

void Timer::fire() {
    // enabled_ is checked again when the backend fires, so a call that arrives after
    // setenabled(false) runs no handler.
    if (enabled_ && handler_) handler_();
}

void waitms(EventLoop& loop, std::uint32_t ms) {
    const std::uint32_t start = loop.tickcount();
    // The cast keeps the difference unsigned 32-bit. With start 0xFFFFFF00 and a tick count of
    // 0x100, the elapsed time is 0x200, that is 512 ms.
    while (!loop.terminating() && static_cast<std::uint32_t>(loop.tickcount() - start) < ms) {
        loop.processevents();
    }
}

}  // namespace vantrel
