// A change is answered live exactly when Asterisk takes the new path: the next call after the
// answer goes where the change says, also when the change meets a reload of Asterisk's that is
// already running. Asterisk refuses a reload while another runs; the press waits for that one
// and has its own module reloaded after it.

#include <atomic>
#include <future>
#include <thread>

#include <pqxx/pqxx>

#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"

namespace quolix::testing::real {
namespace {

// Whether the next call to the group rings `phone`: the group's new path.
::testing::AssertionResult rings(Office& office, const std::string& group, Phone& phone) {
    const std::size_t mark = phone.log_size();
    call_from_inside(office, group);
    auto rang = phone.log_shows("Incoming call", mark);
    hang_up_all(office);
    if (!calls_ended(office)) return ::testing::AssertionFailure() << "the call to " << group << " did not end";
    return rang;
}

// A reload of the SIP module held running: Asterisk writes a phone's registration through the
// database, and a lock on the contacts keeps that write waiting; the SIP module's reload waits
// behind it, and Asterisk refuses every other reload meanwhile. Let go when it goes.
class HeldReload {
public:
    HeldReload(Office& office, Phone& phone) : office_(office), connection_(office.database().conninfo()), work_(connection_) {
        work_.exec("LOCK TABLE ps_contacts IN ACCESS EXCLUSIVE MODE");
        phone.reregister();
        // The reload is asked for only once the registration's write waits on the lock: asked
        // for earlier, on a busy machine it could finish before the phone's REGISTER arrives.
        pqxx::connection watcher(office.database().conninfo());
        registration_waits_ = poll_until(
            [&] {
                pqxx::work look(watcher);
                return look.exec1("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                  "AND query ILIKE '%ps_contacts%'")[0]
                           .as<long>() > 0;
            },
            30s);
        // Asked again when Asterisk turned it away because a probe of holds() was being answered
        // at that moment.
        reload_ = std::thread([this, &office] {
            while (!released_ &&
                   office.rx("module reload res_pjsip.so").find("already in progress") != std::string::npos) {
                std::this_thread::sleep_for(50ms);
            }
        });
    }
    ~HeldReload() { let_go(); }

    // Whether the phone's registration came to wait on the held contacts.
    bool registration_waits() const { return registration_waits_; }

    // Whether Asterisk refuses a reload because one is in progress. Asked of a module there is
    // not: while no reload runs, the ask reloads nothing (a real module's reload, asked again and
    // again while this waits, would flood the phones with its side effects, the mailboxes'
    // message counts for one).
    bool holds() const {
        return office_.ami("Action: Reload\r\nModule: quolix_no_such_module\r\n").find("A reload is in progress") !=
               std::string::npos;
    }

    void let_go() {
        if (released_) return;
        released_ = true;
        work_.abort();
        reload_.join();
    }

private:
    Office& office_;
    pqxx::connection connection_;
    pqxx::work work_;
    std::thread reload_;
    std::atomic<bool> released_{false};
    bool registration_waits_ = false;
};

TEST_F(RealAsterisk, AChangeIsLiveWhenItIsAnsweredEvenBehindAReloadThatRuns) {
    office.extension("205");
    office.extension("206");
    Phone& emil = office.phone("205");
    Phone& frida = office.phone("206");
    office.watch("667");
    office.watch("668");

    // Nothing else reloading: the answer comes once the dial plan has the group.
    EXPECT_TRUE(made("group.add", {{"group_number", "667"}, {"group_label", "Jetzt"}, {"group_seconds", "10"}}));
    EXPECT_TRUE(made("group.member", {{"member_group", "667"}, {"member_extension", "205"}, {"member_on", "yes"}}));
    EXPECT_TRUE(rings(office, "667", emil));

    EXPECT_TRUE(made("group.add", {{"group_number", "668"}, {"group_label", "Danach"}, {"group_seconds", "10"}}));
    std::future<Pressed> pressed;
    {
        HeldReload held(office, frida);
        ASSERT_TRUE(held.registration_waits()) << "the phone's registration never reached the contacts";
        ASSERT_TRUE(poll_until([&] { return held.holds(); }, 30s)) << "Asterisk never began the SIP module's reload";
        const std::size_t steps = office.steps_mark();
        pressed = std::async(std::launch::async, [&] {
            return office.press("group.member", {{"member_group", "668"}, {"member_extension", "205"}, {"member_on", "yes"}});
        });
        // Asterisk refused the press's reload of the dial plan: the other reload still runs.
        EXPECT_TRUE(office.steps_show("The previous reload command didn't finish yet", steps));
        held.let_go();
    }
    const Pressed answer = pressed.get();
    EXPECT_FALSE(answer.refused) << answer.said;
    EXPECT_TRUE(answer.applied) << "a press that met a reload in progress was answered not live: " << answer.said;
    EXPECT_TRUE(rings(office, "668", emil)) << "answered live, but the next call did not take the new path";
}

}  // namespace
}  // namespace quolix::testing::real
