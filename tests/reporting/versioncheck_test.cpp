/*
 * Drives the version reminder through a virtual event loop, the same way the main window runs its
 * timer. On each tick, vercheckTimer decides what happens: a balloon time is recorded or the timer
 * is disabled. The tests check that only the exact version 7.4 reminds, that reminders stop after
 * two, and that restarting resets the count without realigning the timer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/timing.h"
#include "reporting/versioncheck.h"
#include "support/virtualloop.h"

namespace vantrel {
namespace {

// The reminder timer as the main window runs it: 15000 ms, disabled by its own step.
struct Reminder {
    explicit Reminder(std::string latest) : latestversion(std::move(latest)) {
        // vercheckTimer updates versionballoons itself; the lambda only acts on the step it
        // returns.
        vercheck.ontimer([this] {
            switch (vercheckTimer(versionballoons, latestversion)) {
                case VercheckStep::stop:
                    vercheck.setenabled(false);
                    break;
                case VercheckStep::remind:
                    balloons.push_back(loop.elapsed());
                    break;
                case VercheckStep::nothing:
                    break;
            }
        });
    }
    void start() {
        versionballoons = 0;
        vercheck.setenabled(true);
    }

    // loop is declared before vercheck because the timer is built from it.
    testing::VirtualEventLoop loop;
    Timer vercheck{loop, vercheckintervalms};
    std::string latestversion;
    int versionballoons = 0;
    std::vector<std::uint64_t> balloons;  // when each was shown
};

TEST(VersionReminder, TwoBalloonsThenTheTimerStops) {
    Reminder r("7.4");
    r.start();
    r.loop.advance(44999);
    // The ticks at 15000 and 30000 remind; the third tick, due at 45000, is the one that stops the
    // timer.
    EXPECT_EQ(r.balloons, (std::vector<std::uint64_t>{15000, 30000}));
    EXPECT_TRUE(r.vercheck.enabled());
    r.loop.advance(1);
    EXPECT_FALSE(r.vercheck.enabled());
    r.loop.advance(600000);
    EXPECT_EQ(r.balloons.size(), 2u);
    EXPECT_EQ(r.versionballoons, 2);
}

TEST(VersionReminder, OtherVersionsShowNothing) {
    for (const char* version : {"7.3", "7.5", "", "7.40"}) {
        Reminder r(version);
        r.start();
        r.loop.advance(45000);
        EXPECT_TRUE(r.balloons.empty()) << version;
        EXPECT_FALSE(r.vercheck.enabled()) << version;
    }
}

TEST(VersionReminder, RestartCountsAgain) {
    Reminder r("7.4");
    r.start();
    r.loop.advance(20000);
    r.start();  // the count starts over; the running timer keeps its period
    r.loop.advance(40000);
    // Ticks fall at 15000, 30000, 45000 and 60000. The restart at 20000 zeroes the count, so 30000
    // and 45000 remind and 60000 stops the timer.
    EXPECT_EQ(r.balloons, (std::vector<std::uint64_t>{15000, 30000, 45000}));
    EXPECT_FALSE(r.vercheck.enabled());
}

}  // namespace
}  // namespace vantrel
