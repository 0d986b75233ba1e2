/*
 * Feeds a small SQL dump through read_dump_plan and compares the resulting JSON plan with the
 * exact notes expected. Paging groups and follow-me lists go in together, so the wording of each
 * note and the order of the notes are both checked. The steps must stay an empty list, because
 * everything in this dump ends up among the skipped notes.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "freepbx_plan_fixture.hpp"

namespace quolix::moving {
namespace {

using nlohmann::json;

// A paging group and follow-me lists have nothing to become here: each leaves a note naming the
// numbers callers no longer reach, and no step.
TEST(FreePbxPagingAndFollowMe, EachIsNotedWithWhatCallersLose) {
    // Extension 202 lists only itself, so it loses nothing and gets no note. 203 also names itself
    // first, and its note leaves that out. The # behind an outside number is dropped:
    // 201-01711234567# is reported as 01711234567.
    const json plan = read_dump_plan(
        "INSERT INTO paging_config (page_group, force_page, duplex, description) VALUES "
        "('400','0','0','Durchsage Schulhof'),('401','0','0','');\n"
        "INSERT INTO paging_groups (page_number, ext) VALUES ('400','201'),('400','202'),('402','203');\n"
        "INSERT INTO findmefollow (grpnum, strategy, grptime, grplist, postdest) VALUES "
        "('201','ringallv2','20','201-01711234567#','ext-local,vmu201,1'),"
        "('202','ringallv2','20','202','ext-local,vmu202,1'),"
        "('203','ringallv2','20','203-204-030998877#-','');\n");
    // Ends the test on a null plan, since looking up a key in a constant null json throws.
    ASSERT_FALSE(plan.is_null());
    EXPECT_EQ(plan["steps"], json::array());
    // Array comparison depends on order: paging groups, then extensions, then leftover members.
    EXPECT_EQ(plan["skipped"],
              json({"paging group 400 (Durchsage Schulhof) called 201, 202 over their loudspeakers; this system has no "
                    "paging, so it was not carried over and 400 reaches nothing here",
                    "paging group 401 called nobody over their loudspeakers; this system has no paging, so it was not "
                    "carried over and 401 reaches nothing here",
                    "extension 201 followed its calls on to the outside number 01711234567 (follow me); an extension "
                    "here rings only its own phones, so a call to 201 no longer reaches the outside number 01711234567",
                    "extension 203 followed its calls on to the outside number 030998877 and the extension 204 (follow "
                    "me); an extension here rings only its own phones, so a call to 203 no longer reaches the outside "
                    "number 030998877 and the extension 204",
                    // A member of a paging group the dump does not have is named.
                    "the dump holds members of paging groups that no other note speaks of, and they were not carried "
                    "over: 203 of paging group 402"}));
}

}  // namespace
}  // namespace quolix::moving
