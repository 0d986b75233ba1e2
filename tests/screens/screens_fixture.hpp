/*
 * Fills a database and a voicemail spool with records that refer to one another, then builds
 * screens from them. The SQL text and the spool files come first; the keys listed for the things
 * must match the stored names character for character, so a name changed in one place has to
 * change in the other. Building runs the build_screen coroutine to its end on the test's own state
 * and returns the answer by value. Installing has to come before building the screen of any listed
 * key, since those things exist only afterwards.
 */
#pragma once
// One installation with a thing of every kind, whose texts carry double quotes, backslashes, tabs
// and letters beyond ASCII, and a way to build any screen of it: for any area, with or without a
// person, with or without a sentence, in either language.

#include <optional>
#include <string>
#include <vector>

#include "screens/build_screen.hpp"
#include "snapshot/snapshot_fixture.hpp"
#include "support/run_task.hpp"

namespace quolix::testing {

// Standard strings keep their backslashes as written; E'' strings give the tabs.
inline constexpr const char* every_kind = R"sql(
INSERT INTO users (username, password_hash, is_admin) VALUES ('anna', 'h', true), (E'jürgen "j" \\ b\tc', 'h', false);
INSERT INTO endpoints (extension, display_name, secret, wake_driver, record_calls, mail, outbound_caller, user_id) VALUES
    ('21', E'Anna "Chefin" \\ Berg\tÜ', 's', 'none', 'all', 'anna@example.org', '0301234',
     (SELECT id FROM users WHERE username = 'anna')),
    ('12', 'Büro', 's', 'ruvato-gateway', '', '', '', NULL);
INSERT INTO app_tokens (fingerprint, user_id, label) VALUES ('fp-anna', (SELECT id FROM users WHERE username = 'anna'), 'iPhone "A"');
INSERT INTO trunks (name, host, username, secret, from_user, outbound_caller, registers, is_active) VALUES
    ('carrier "eins" \ ü', 'sip.example.org', 'u1', 'trunk-secret', '', '', true, true),
    ('old', 'h', 'u', 's', '', '', false, false);
INSERT INTO outbound_routes (pattern, trunk_name, fallback_trunks, caller_id, position, strip, prepend, note, is_active) VALUES
    ('_0X.', 'carrier "eins" \ ü', 'old', '', 1, 0, '', E'note\t"x"', true);
INSERT INTO schedules (name, hours, closed_announcement, closed_target) VALUES
    ('Abend "spät" \', '18:00-21:59,mon-fri,*,*', 'evening', '600');
INSERT INTO inbound_routes (did, target, is_active, announcement, priority, schedule) VALUES
    ('0301', '700', true, 'welcome', 3, 'Abend "spät" \');
INSERT INTO ring_groups (number, label, seconds, is_active, record_calls) VALUES ('600', E'Vertrieb "A" \\ ä\t', 25, false, '');
INSERT INTO ring_group_members (group_number, extension, position) VALUES ('600', '21', 1);
INSERT INTO call_queues (number, label, strategy, max_wait, is_active, record_calls, announce_position,
                         announce_holdtime, announce_every, offer_callback, service_seconds) VALUES
    ('700', E'Support "B"\t\\', 'leastrecent', 120, true, 'all', true, false, 45, true, 30);
INSERT INTO call_queue_members (queue_number, extension, position, signed_in, paused, pause_reason) VALUES
    ('700', '21', 1, true, true, E'Mittag | "x" \\'), ('700', '12', 0, true, false, '');
INSERT INTO menus (number, label, announcement, seconds, timeout_target, invalid_target, is_active) VALUES
    ('800', 'Haupt "M" ü', 'welcome-menu', 7, '600', '700', true);
INSERT INTO menu_choices (menu_number, digit, target) VALUES ('800', '1', '600');
INSERT INTO holidays (name, spec, announcement, is_active) VALUES (E'Weihnachten "X" \\ ß\t', '*,*,24-26,dec', '', true);
INSERT INTO calls (id, pbx_domain, from_number, started_at) VALUES ('c1', 'x', E'030 "1"\t\\', now());
UPDATE settings SET value = 'all' WHERE key IN ('record_calls', 'voicemail');
)sql";

// The class does not install the things by itself: a test that wants them calls install_every_kind
// first, and one about an empty installation leaves it out.
class ScreensTest : public SnapshotTest {
protected:
    // Fills the database and the voicemail spool with one thing of every kind.
    void install_every_kind() {
        // The statements depend on their order: the endpoint and the app token look up anna's id
        // by a subselect, which would give NULL if the users were not inserted before them.
        execute(every_kind);
        // The folder "21" and the file stem "msg0000" together make the key "message:21/msg0000".
        // After the C++ escapes the first line of the file reads callerid="Ö \"x\"" <0301>, so the
        // quotes within the caller's name are still escaped in the file.
        folder_.write("spool/quolix/21/INBOX/msg0000.txt",
                      "callerid=\"Ö \\\"x\\\"\" <0301>\norigdate=Thu Sep 17 08:05:09 AM UTC 2026\nduration=42\n");
        // The audio is a placeholder of four bytes beside the text file of the same stem; it
        // cannot be played.
        folder_.write("spool/quolix/21/INBOX/msg0000.wav", "RIFF");
    }

    // The areas of the things install_every_kind made, one of each kind.
    static std::vector<std::string> every_thing_key() {
        return {
            "extension:21",
            "trunk:carrier \"eins\" \\ ü",
            "route:_0X.",
            "inbound:0301",
            "group:600",
            "queue:700",
            "menu:800",
            "holiday:Weihnachten \"X\" \\ ß\t",
            "user:jürgen \"j\" \\ b\tc",
            "schedule:Abend \"spät\" \\",
            "message:21/msg0000",
        };
    }

    // The defaults ask for an English area screen with no form, no sentence and no person. The
    // arguments are taken by value because they are moved on into the coroutine.
    ScreenAnswer build(Area area, FormValues form = {}, std::optional<std::string> said = std::nullopt,
                       std::optional<std::string> user_name = std::nullopt, Language language = Language::english,
                       ScreenSources sources = service_screen_sources(), ScreenReach reach = ScreenReach::area) {
        // An optional lets the answer be made inside the coroutine, without needing an empty
        // ScreenAnswer beforehand.
        std::optional<ScreenAnswer> built;
        // The lambda holds the parameters and the result by reference, so the task has to be
        // finished when run_task returns; the result is read right after it.
        run_task([&]() -> Task<> {
            built.emplace(co_await build_screen(state(), std::move(area), std::move(form), std::move(said),
                                                std::move(user_name), language, std::move(sources), reach));
        });
        return std::move(*built);
    }
};

}  // namespace quolix::testing
