/*
 * Drives time by hand. Each VirtualTimer adds itself to the loop's list when made and removes
 * itself when destroyed. advance() keeps picking the earliest active timer due by the target and
 * fires it. Local time comes from a fixed epoch offset plus the elapsed milliseconds.
 */
#include "support/virtualloop.h"

#include <chrono>

namespace vantrel::testing {

struct VirtualEventLoop::VirtualTimer final : TimerBackend {
    VirtualTimer(VirtualEventLoop& l, std::function<void()> f) : loop(l), fire(std::move(f)) {
        loop.timers_.push_back(this);
    }
    ~VirtualTimer() override { loop.timers_.remove(this); }
    void start(std::uint32_t ms) override {
        period = ms;
        due = loop.now_ + ms;
        order = ++loop.sequence_;
        // A zero interval leaves the timer inactive, so it never fires.
        active = ms > 0;
    }
    void stop() override { active = false; }

    VirtualEventLoop& loop;
    std::function<void()> fire;
    std::uint64_t due = 0;
    std::uint64_t order = 0;  // timers due at the same moment fire in the order they started
    std::uint32_t period = 0;
    bool active = false;
};

namespace {
// Treats the fields as if in UTC. For example, 1970-01-01 00:00:01.500 gives 0 + 1000 + 500 =
// 1500.
std::int64_t toepochms(const LocalTime& t) {
    using namespace std::chrono;
    auto days = sys_days{year{t.year} / month{static_cast<unsigned>(t.month)} /
                         day{static_cast<unsigned>(t.day)}};
    return duration_cast<milliseconds>(days.time_since_epoch()).count() +
           ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}
}  // namespace

VirtualEventLoop::VirtualEventLoop(std::uint32_t starttick)
    : tick0_(starttick), epochms_(toepochms(LocalTime{2024, 3, 5, 9, 7, 3, 45})) {}

VirtualEventLoop::~VirtualEventLoop() {
    // Timers outliving the loop must not touch it.
    for (VirtualTimer* t : timers_) t->active = false;
}

LocalTime VirtualEventLoop::localnow() const {
    using namespace std::chrono;
    std::int64_t ms = epochms_ + static_cast<std::int64_t>(now_);
    sys_time<milliseconds> tp{milliseconds(ms)};
    // The remainder within the day is split into fields. For example, rest 3723045 gives
    // 01:02:03.045.
    auto dp = floor<days>(tp);
    year_month_day ymd{dp};
    std::int64_t rest = (tp - dp).count();
    LocalTime t;
    t.year = static_cast<int>(ymd.year());
    t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    t.hour = static_cast<int>(rest / 3600000);
    t.minute = static_cast<int>(rest / 60000 % 60);
    t.second = static_cast<int>(rest / 1000 % 60);
    t.millisecond = static_cast<int>(rest % 1000);
    return t;
}

void VirtualEventLoop::setlocaltime(const LocalTime& t) {
    // The current elapsed time is subtracted so that localnow() returns t right now and moves on
    // from there.
    epochms_ = toepochms(t) - static_cast<std::int64_t>(now_);
}

std::unique_ptr<TimerBackend> VirtualEventLoop::maketimer(std::function<void()> fire) {
    return std::make_unique<VirtualTimer>(*this, std::move(fire));
}

VirtualEventLoop::VirtualTimer* VirtualEventLoop::nextdue(std::uint64_t limit) const {
    VirtualTimer* best = nullptr;
    for (VirtualTimer* t : timers_) {
        // Timers due after the limit are skipped, so advance never fires past its target.
        if (!t->active || t->due > limit) continue;
        if (!best || t->due < best->due || (t->due == best->due && t->order < best->order))
            best = t;
    }
    return best;
}

void VirtualEventLoop::advance(std::uint64_t ms) {
    // Example: at now 100, advance(50) with a timer due 120 and period 30 fires at 120 and at 150,
    // leaves the timer due at 180, and ends with the clock at 150.
    const std::uint64_t target = now_ + ms;
    while (VirtualTimer* t = nextdue(target)) {
        // The clock never moves back, even when a timer's due time already lies behind it.
        now_ = std::max(now_, t->due);
        // Schedule the next period before the handler runs, so a handler that waits (and so
        // advances the clock itself) does not see its own timer fire again at once.
        t->due = now_ + t->period;
        t->order = ++sequence_;
        t->fire();
    }
    // The clock lands exactly on the target, even when no timer fired.
    now_ = std::max(now_, target);
}

void VirtualEventLoop::processevents() {
    advance(pumpstepms);
    if (onpump) onpump();
}

size_t VirtualEventLoop::activetimers() const {
    size_t n = 0;
    for (VirtualTimer* t : timers_) n += t->active ? 1 : 0;
    return n;
}

}  // namespace vantrel::testing
