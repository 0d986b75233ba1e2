// Where the dial plan sends a call that nobody in a ring group or queue took.

#include "asterisk/unanswered.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "asterisk/config_files.hpp"
#include "asterisk/extensions_conf.hpp"

namespace quolix::asterisk {
namespace {

// The lines of a group's or queue's own steps (in `context`) after its "(unanswered)" step, up to
// the next number or the end of the context.
std::string unanswered_steps_of(const std::string& conf, const std::string& context, const std::string& number) {
    const std::size_t start = conf.find("\nexten => " + number + ",1,", conf.find("[" + context + "]"));
    if (start == std::string::npos) return "(no number " + number + ")";
    const std::size_t label = conf.find("(unanswered)", start);
    const std::size_t from = conf.find('\n', label) + 1;
    const std::size_t next = std::min(conf.find("\nexten => ", from), conf.find("\n\n", from));
    return conf.substr(from, next == std::string::npos ? std::string::npos : next + 1 - from);
}

TEST(UnansweredWay, EachWayIsRenderedAndOneToSomethingGoneFallsBackToTheFirstMember) {
    const std::string first_member = " same => n,Set(QUOLIX_MAILBOX=11)\n same => n,Goto(quolix-unanswered,s,1)\n";
    // A way on to a group, queue or menu is the dial plan's own, marked so for the place it leads
    // to; one to an extension leads to no place that reads the mark, and leaves none behind.
    const auto marked = [](const char* number) {
        return std::string(" same => n,Set(QUOLIX_WAY=1)\n same => n,Goto(quolix-dial,") + number + ",1)\n";
    };
    struct Case {
        const char* stored;
        std::string steps;
    } cases[] = {
        {"", first_member},
        {"hangup", " same => n,Hangup()\n"},
        {"21", marked("21")},
        {"31", marked("31")},
        {"40", marked("40")},
        {"12", " same => n,Goto(quolix-dial,12,1)\n"},
        {"mailbox:12", " same => n,Set(QUOLIX_MAILBOX=12)\n same => n,Goto(quolix-unanswered,s,mailbox)\n"},
        // Rows no action checked: a number or mailbox that is not there, a group's own mailbox.
        {"77", first_member},
        {"mailbox:77", first_member},
        {"mailbox:21", first_member},
        {"1,2)", first_member},
    };
    for (const auto& c : cases) {
        DialPlan plan;
        plan.voicemail = "all";
        plan.endpoints = {{"11", "Anna"}, {"12", "Ben"}};
        plan.tables.groups = {{.number = "20", .members = {"11"}, .seconds = 20, .is_active = true, .unanswered = c.stored},
                              {.number = "21", .members = {"12"}, .seconds = 20, .is_active = true, .unanswered = ""}};
        plan.tables.queues = {{.number = "30", .members = {"11"}, .max_wait = 0, .is_active = true, .unanswered = c.stored},
                              {.number = "31", .members = {"12"}, .max_wait = 0, .is_active = true, .unanswered = ""}};
        plan.tables.menus = {{.number = "40", .announcement = "quolix/menu", .choices = {{"1", "20"}},
                              .timeout_target = "", .invalid_target = "", .seconds = 5, .is_active = true}};
        const std::string conf = render_extensions_conf(plan);
        EXPECT_EQ(unanswered_steps_of(conf, "quolix-group", "20"), c.steps) << "group, " << c.stored;
        EXPECT_EQ(unanswered_steps_of(conf, "quolix-queue", "30"), c.steps) << "queue, " << c.stored;
    }
}

TEST(UnansweredWay, TheStoredTextNamesTheWayItIsReadAs) {
    for (const UnansweredWay& way : {UnansweredWay{}, UnansweredWay{UnansweredKind::hang_up, ""},
                                     UnansweredWay{UnansweredKind::mailbox, "201"},
                                     UnansweredWay{UnansweredKind::number, "600"}}) {
        EXPECT_EQ(read_unanswered_way(unanswered_text(way)), way) << unanswered_text(way);
    }
    EXPECT_EQ(read_unanswered_way(" mailbox: 201 "), (UnansweredWay{UnansweredKind::mailbox, "201"}));
}

}  // namespace
}  // namespace quolix::asterisk
