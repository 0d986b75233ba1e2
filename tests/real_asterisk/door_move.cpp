#include "real_asterisk/door_move.hpp"

#include <fstream>
#include <sstream>

#include "core/base64.hpp"
#include "support/plan_notes_check.hpp"

namespace quolix::testing::real {
namespace {

std::vector<std::string> entries(const nlohmann::json& list) {
    std::vector<std::string> texts;
    if (!list.is_array()) return texts;
    for (const auto& entry : list) texts.push_back(entry.value("what", "") + ": " + entry.value("said", ""));
    return texts;
}

}  // namespace

DoorMove::DoorMove(Office& office, const std::string& field, const std::string& upload) : office_(office) {
    planned_ = office_.press("move.plan", {{field, "data:application/octet-stream;base64," + encode_base64(upload)}});
    // Every office a case moves is a fixture whose notes a person must be able to act on.
    if (!planned_.refused) expect_notes_can_be_acted_on(notes());
}

// The first column of `sql`'s rows, one a line.
std::set<std::string> DoorMove::lines_of(const std::string& sql) const {
    std::istringstream text(office_.query("SELECT coalesce(string_agg(line, E'\\n'), '') FROM (" + sql + ") AS lines (line)")
                                .value_or(""));
    std::set<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        if (!line.empty()) lines.insert(line);
    }
    return lines;
}

// The move is dropped, the routes it carried over go, and its trunks are switched off while the
// case's provider stand-ins still answer their un-registering: routes are tried in their order,
// so a moved route left behind would take the calls of every later case whose numbers it
// matches, and a trunk left on would keep registering at a stand-in that is gone.
DoorMove::~DoorMove() {
    office_.press("move.drop", nlohmann::json::object());
    if (!carried_) return;
    for (const std::string& pattern : lines_of("SELECT pattern FROM outbound_routes")) {
        if (!routes_before_.contains(pattern)) office_.press("outbound.remove", {{"key", pattern}, {"confirm", "yes"}});
    }
    for (const std::string& trunk : lines_of("SELECT name FROM trunks WHERE is_active")) {
        if (!trunks_before_.contains(trunk)) office_.press("trunk.toggle", {{"name", trunk}});
    }
}

nlohmann::json DoorMove::read(const std::string& file) const {
    std::ifstream in(office_.run() / "moves" / file);
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str(), nullptr, false);
}

std::vector<std::string> DoorMove::notes() const {
    const nlohmann::json plan = read("plan.json");
    std::vector<std::string> notes;
    if (!plan.is_object() || !plan.contains("plan")) return notes;
    for (const auto& note : plan["plan"].value("skipped", nlohmann::json::array())) notes.push_back(note.get<std::string>());
    return notes;
}

Pressed DoorMove::give_sound(const std::string& sound_name, const std::string& wav) {
    return office_.press("move.sound", {{"move_sound_" + sound_name, "data:audio/wav;base64," + encode_base64(wav)}});
}

Pressed DoorMove::carry_over() {
    routes_before_ = lines_of("SELECT pattern FROM outbound_routes");
    trunks_before_ = lines_of("SELECT name FROM trunks");
    carried_ = true;
    return office_.press("move.apply", nlohmann::json::object());
}

std::vector<std::string> DoorMove::refused() const {
    const nlohmann::json report = read("report.json");
    return report.is_object() ? entries(report.value("refused", nlohmann::json::array())) : std::vector<std::string>{};
}

std::vector<std::string> DoorMove::done() const {
    const nlohmann::json report = read("report.json");
    return report.is_object() ? entries(report.value("done", nlohmann::json::array())) : std::vector<std::string>{};
}

}  // namespace quolix::testing::real
