/*
 * Checks Timer and waitms against a VirtualEventLoop, whose clock moves only when advance is
 * called or when waitms runs it, so every count below is exact. A Timer starts disabled and fires
 * once per full interval after it is enabled. Changing the interval starts a new period, and an
 * interval of 0 stops it firing. waitms keeps timers running until its time is up or the loop is
 * terminating.
 */
#include <gtest/gtest.h>

#include "app/timing.h"
#include "support/virtualloop.h"

namespace vantrel {
namespace {

using testing::VirtualEventLoop;

// Nothing fires while the timer is disabled. Once enabled, 999 ms is one short of the interval,
// the next 1 ms makes the first fire, and 3000 ms more makes three more, for 4.
TEST(Timer, StartsDisabledAndFiresEveryInterval) {
    VirtualEventLoop loop;
    Timer t(loop, 1000);
    int fired = 0;
    t.ontimer([&] { ++fired; });
    loop.advance(5000);
    EXPECT_EQ(fired, 0);
    t.setenabled(true);
    loop.advance(999);
    EXPECT_EQ(fired, 0);
    loop.advance(1);
    EXPECT_EQ(fired, 1);
    loop.advance(3000);
    EXPECT_EQ(fired, 4);
}

// The second setinterval comes 900 ms into the period, so 900 ms more is still short of the fresh
// 1000 ms, and only the following 100 ms fires.
TEST(Timer, ChangingTheIntervalRestartsThePeriod) {
    VirtualEventLoop loop;
    Timer t(loop, 1000);
    int fired = 0;
    t.ontimer([&] { ++fired; });
    t.setenabled(true);
    loop.advance(900);
    t.setinterval(1000);  // a fresh period from now
    loop.advance(900);
    EXPECT_EQ(fired, 0);
    loop.advance(100);
    EXPECT_EQ(fired, 1);
    t.setinterval(0);  // never fires
    loop.advance(10000);
    EXPECT_EQ(fired, 1);
}

// 100000 ms at a 15000 ms interval would give 6 ticks, so a count of 3 shows that the disable made
// inside the handler takes effect.
TEST(Timer, AHandlerMayStopItself) {
    VirtualEventLoop loop;
    Timer t(loop, 15000);
    int ticks = 0;
    t.ontimer([&] {
        if (++ticks == 3) t.setenabled(false);
    });
    t.setenabled(true);
    loop.advance(100000);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(t.enabled());
}

// 10000 ms at 1000 ms gives exactly 10 fires, and the wait itself may run slightly past its
// target.
TEST(Waitms, RunsTimersWhileWaiting) {
    VirtualEventLoop loop;
    Timer t(loop, 1000);
    int fired = 0;
    t.ontimer([&] { ++fired; });
    t.setenabled(true);
    waitms(loop, 10000);
    EXPECT_EQ(fired, 10);
    EXPECT_GE(loop.elapsed(), 10000u);
}

TEST(Waitms, SurvivesTheTickCounterWrapping) {
    VirtualEventLoop loop(0xFFFFFF00u);  // wraps 256 ms into the wait
    waitms(loop, 1000);
    // The upper bound shows the wait ends near its 1000 ms even though the counter passes zero
    // partway through.
    EXPECT_GE(loop.elapsed(), 1000u);
    EXPECT_LT(loop.elapsed(), 1100u);
}

// The quit timer sets terminating at 500 ms, so a 60000 ms wait must return within the first
// second.
TEST(Waitms, EndsEarlyWhenTerminating) {
    VirtualEventLoop loop;
    Timer quit(loop, 500);
    quit.ontimer([&] { loop.setterminating(true); });
    quit.setenabled(true);
    waitms(loop, 60000);
    EXPECT_LT(loop.elapsed(), 1000u);
}

// 23:59:59.990 plus 20 ms rolls over the second, minute, hour, day, month and year to
// 00:00:00.010.
TEST(VirtualEventLoop, LocalTimeFollowsTheClock) {
    VirtualEventLoop loop;
    loop.setlocaltime({2024, 12, 31, 23, 59, 59, 990});
    loop.advance(20);
    LocalTime t = loop.localnow();
    EXPECT_EQ(t.year, 2025);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.millisecond, 10);
}

}  // namespace
}  // namespace vantrel
