// The four contracts below have no implementation yet. A trivial fake of each proves that
// the headers stand on their own (together, too: both declare `Post`), that every call can
// be overridden, and that the system's numbers they carry are the ones callers compare with.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <type_traits>

#include "platform/hotkey/hotkey.h"
#include "platform/icmp/icmp.h"
#include "platform/ras/ras.h"
#include "platform/services/services.h"

namespace vantrel::platform {
namespace {

// The fakes are held through base pointers, so each contract must be abstract and deletable
// through its base.
static_assert(std::is_abstract_v<Ras> && std::has_virtual_destructor_v<Ras>);
static_assert(std::is_abstract_v<Icmp> && std::has_virtual_destructor_v<Icmp>);
static_assert(std::is_abstract_v<Services> && std::has_virtual_destructor_v<Services>);
static_assert(std::is_abstract_v<Hotkey> && std::has_virtual_destructor_v<Hotkey>);

// A user-interface queue: tasks run only when the test says so.
struct Queue {
    // Tasks are kept in posting order and run only when run() is called.
    std::deque<std::function<void()>> tasks;
    // The returned function captures this, so the Queue must outlive everything that posts to it.
    Post post() {
        return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
    }
    void run() {
        // Runs until empty, so tasks posted by a running task also run in the same call.
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
};

class FakeRas final : public Ras {
public:
    // Posted tasks capture this, so the fake must outlive any task still on the queue.
    explicit FakeRas(Post post) : post_(std::move(post)) {}

    std::uint32_t putentry(std::string_view, const RasEntry& entry) override {
        entry_ = entry;
        return 0;
    }
    std::uint32_t putcredentials(std::string_view, std::string_view, std::string_view) override {
        return 0;
    }
    // Returns {0, 1} at once with state 0. The connected state and the handler call arrive only
    // when the queue runs the posted task.
    DialStart dial(std::string_view) override {
        state_ = 0;
        // The background reports the connection up; it lands on the user-interface queue.
        post_([this] {
            state_ = rasconnected;
            if (handler_) handler_(state_);
        });
        return {0, 1};
    }
    std::uint32_t connectstate() override { return state_; }
    std::string statetext() override {
        // Depends only on state_: anything but rasconnected, including the state after hangup,
        // reads "Dialling".
        return state_ == rasconnected ? "Connected/Online" : "Dialling";
    }
    std::string statusstr() override { return {}; }
    std::uint32_t querystate(RasHandle) override { return state_; }
    // Hang-up takes effect immediately and calls no handler.
    void hangup(RasHandle, std::chrono::milliseconds) override { state_ = rasdisconnected; }
    std::uint32_t validatename(std::string_view name) override {
        // Only the empty name is rejected.
        return name.empty() ? raserror::invalidname : 0;
    }
    std::vector<RasConnection> connections() override { return {}; }
    // Returns the entry stored by the last putentry, or nothing if none was stored.
    std::optional<RasEntry> getentry(std::string_view) override { return entry_; }
    std::uint32_t deleteentry(std::string_view) override { return raserror::entrynotfound; }
    std::optional<RasTraffic> statistics(RasHandle) override { return RasTraffic{}; }
    std::optional<std::string> clientaddress(RasHandle) override { return std::nullopt; }
    void onstate(std::function<void(std::uint32_t)> handler) override {
        handler_ = std::move(handler);
    }

private:
    Post post_;
    std::function<void(std::uint32_t)> handler_;
    std::uint32_t state_ = rasdisconnected;
    std::optional<RasEntry> entry_;
};

class FakeIcmp final : public Icmp {
public:
    EchoResult echo(std::string_view, const EchoOptions& options) override {
        // The round trip is a tenth of the timeout; the test below expects 100 ms from default
        // options, which requires a default timeout of 1000 ms.
        return {EchoResult::Status::reply, options.timeout / 10};
    }
};

class FakeServices final : public Services {
public:
    std::optional<ServiceState> state(std::string_view) override { return std::nullopt; }
    bool start(std::string_view) override { return false; }
    bool stop(std::string_view) override { return false; }
    // One fixed process, so callers get a non-empty list.
    std::vector<ProcessEntry> processes() override { return {{1, "init"}}; }
    std::string commandline(std::uint32_t) override { return {}; }
    bool terminate(std::uint32_t) override { return false; }
    bool enabledebugprivilege() override { return false; }
};

class FakeHotkey final : public Hotkey {
public:
    explicit FakeHotkey(Post post) : post_(std::move(post)) {}

    // Every name gives 0xC000, so the test's id, atom minus 0xC000, comes out as 0.
    std::uint16_t addatom(std::string_view) override { return 0xC000; }
    void deleteatom(std::uint16_t) override {}
    bool registerkey(int id, std::string_view) override {
        id_ = id;
        return true;
    }
    void unregisterkey(int) override {}
    void onpressed(std::function<void(int)> handler) override { handler_ = std::move(handler); }

    // Posts rather than calls, so the handler sees the last registered id only when the queue
    // runs.
    void press() {
        post_([this] {
            if (handler_) handler_(id_);
        });
    }

private:
    Post post_;
    std::function<void(int)> handler_;
    int id_ = 0;
};

TEST(PlatformContracts, NumbersCallersCompareWith) {
    using namespace raseo;
    // The raseo flags are combined bitwise and compared with the literal values callers check
    // against.
    const std::uint32_t common = ipheadercompression | remotedefaultgateway | swcompression |
                                 requireencryptedpw | requiredataencryption | custom |
                                 previewphonenumber | previewuserpw | requiremschap2;
    EXPECT_EQ(common, 0x21301618u);  // MS-CHAP v2 only
    // Adding the PAP, CHAP and MS-CHAP requirements may only set further bits.
    EXPECT_EQ(common | requirepap | requirechap | requiremschap, 0x39341618u);
    // A default-constructed entry carries exactly these two flags.
    EXPECT_EQ(RasEntry{}.options, ipheadercompression | remotedefaultgateway);

    EXPECT_EQ(static_cast<std::uint32_t>(EncryptionType::encrypt128bit), 2u);
    EXPECT_EQ(static_cast<std::uint32_t>(EncryptionType::encryptOptional), 3u);
    EXPECT_EQ(static_cast<std::uint32_t>(EntryType::typeVNP), 2u);

    struct Case {
        std::uint32_t code;
        bool error;
    };
    // The cases pin israserror's edges: 601 and 1001 are not errors, 602, 691 and 1000 are, and
    // neither state constant counts as an error.
    for (auto c : {Case{601, false}, Case{602, true}, Case{691, true}, Case{1000, true},
                   Case{1001, false}, Case{rasconnected, false}, Case{rasdisconnected, false}}) {
        EXPECT_EQ(israserror(c.code), c.error) << c.code;
    }

    // hotkeynames is ordered with F6 first and END last.
    EXPECT_EQ(hotkeynames.front(), "F6");
    EXPECT_EQ(hotkeynames.back(), "END");
}

// Each fake that reports back must do so through the Post it was given, never by calling the
// handler directly.
TEST(PlatformContracts, FakesDeliverOnTheCallersQueue) {
    Queue ui;
    // Used only through the base type, so every call goes through an override.
    std::unique_ptr<Ras> ras = std::make_unique<FakeRas>(ui.post());
    std::vector<std::uint32_t> seen;
    ras->onstate([&](std::uint32_t s) { seen.push_back(s); });
    RasEntry entry;
    entry.devicetype = "vpn";
    // getentry returns a copy; the comparison needs RasEntry to support equality.
    ASSERT_EQ(ras->putentry("030597345", entry), 0u);
    EXPECT_EQ(ras->getentry("030597345"), entry);
    auto start = ras->dial("030597345");
    ASSERT_EQ(start.result, 0u);
    EXPECT_NE(ras->connectstate(), rasconnected);  // nothing moves until the queue runs
    ui.run();
    // Exactly one state reaches the handler, and only during run().
    EXPECT_EQ(seen, std::vector<std::uint32_t>{rasconnected});
    EXPECT_EQ(ras->statetext(), "Connected/Online");
    ras->hangup(start.handle, std::chrono::milliseconds(3000));
    EXPECT_EQ(ras->connectstate(), rasdisconnected);

    Queue keys;
    FakeHotkey fake(keys.post());
    Hotkey& hotkey = fake;
    int pressed = -1;
    hotkey.onpressed([&](int id) { pressed = id; });
    // addatom gives 0xC000, so id 0 is registered for F6.
    ASSERT_TRUE(hotkey.registerkey(hotkey.addatom("MyHotKey") - 0xC000, "F6"));
    fake.press();
    // The press sits on the queue until keys.run().
    EXPECT_EQ(pressed, -1);
    keys.run();
    EXPECT_EQ(pressed, 0);

    std::unique_ptr<Icmp> icmp = std::make_unique<FakeIcmp>();
    // Default options: timeout / 10 must equal 100 ms.
    EXPECT_EQ(icmp->echo("127.0.0.1", EchoOptions{}).roundtrip, std::chrono::milliseconds(100));
    std::unique_ptr<Services> services = std::make_unique<FakeServices>();
    // The fake refuses every start.
    EXPECT_FALSE(services->start("RasMan"));
}

}  // namespace
}  // namespace vantrel::platform
