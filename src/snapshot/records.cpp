#include "snapshot/records.hpp"

#include "core/pg_array.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

std::string text(const pqxx::row& row, const char* column) { return row[column].as<std::string>(); }
std::int32_t integer(const pqxx::row& row, const char* column) { return row[column].as<std::int32_t>(); }
std::int64_t count(const pqxx::row& row, const char* column) { return row[column].as<std::int64_t>(); }
bool flag(const pqxx::row& row, const char* column) { return row[column].as<bool>(); }
std::optional<std::string> optional_text(const pqxx::row& row, const char* column) {
    const pqxx::field field = row[column];
    if (field.is_null()) return std::nullopt;
    return field.as<std::string>();
}

bool is_true_piece(std::string_view piece) { return piece == "t" || piece == "true"; }

// The fields of one row through a single iterator moved from column to column: a field taken
// with row[column] copies the result's shared handle (an atomic count up and down) every time,
// tens of thousands of times for a list of thousands of extensions.
class ColumnCursor {
public:
    explicit ColumnCursor(const pqxx::row& row) : at_(row.begin()) {}
    const pqxx::field& operator[](pqxx::row::size_type column) {
        at_ += static_cast<pqxx::row::difference_type>(column) - static_cast<pqxx::row::difference_type>(column_);
        column_ = column;
        return *at_.operator->();
    }

private:
    pqxx::row::const_iterator at_;
    pqxx::row::size_type column_ = 0;
};

}  // namespace

std::vector<std::string> split_fallback_trunks(std::string_view stored) {
    std::vector<std::string> names;
    for (const auto& piece : split(stored, ',')) {
        auto name = trim(piece);
        if (!name.empty()) names.emplace_back(name);
    }
    return names;
}

std::optional<AgentRecord> parse_agent(std::string_view member) {
    std::string_view pieces[3];
    std::string_view rest = member;
    for (int i = 0; i < 3; ++i) {
        std::size_t bar = rest.find('|');
        if (bar == std::string_view::npos) {
            // Three pieces without a fourth: the reason is empty; fewer give no agent.
            if (i < 2) return std::nullopt;
            pieces[i] = rest;
            return AgentRecord{std::string(pieces[0]), is_true_piece(pieces[1]), is_true_piece(pieces[2]), ""};
        }
        pieces[i] = rest.substr(0, bar);
        rest = rest.substr(bar + 1);
    }
    return AgentRecord{std::string(pieces[0]), is_true_piece(pieces[1]), is_true_piece(pieces[2]), std::string(rest)};
}

std::vector<EndpointRecord> read_endpoints(const pqxx::result& rows) {
    // Each column is looked up by name once for every row: libpq's look-up copies and folds the
    // name each time, which a list of thousands of extensions would do tens of thousands of times.
    const auto at = [&rows](const char* column) { return rows.column_number(column); };
    const auto extension = at("extension"), display_name = at("display_name"), registered = at("registered"),
               ever_registered = at("ever_registered"), wake_driver = at("wake_driver"),
               record_calls = at("record_calls"), mail = at("mail"), outbound_caller = at("outbound_caller");
    // Each record is filled where it stands, each text copied once with the length libpq knows.
    const auto put = [](std::string& to, const pqxx::field& field) { to.assign(field.c_str(), field.size()); };
    std::vector<EndpointRecord> records(rows.size());
    auto record = records.begin();
    for (const auto& row : rows) {
        ColumnCursor at(row);
        put(record->extension, at[extension]);
        put(record->display_name, at[display_name]);
        record->registered = at[registered].as<bool>();
        record->ever_registered = at[ever_registered].as<bool>();
        put(record->wake_driver, at[wake_driver]);
        put(record->record_calls, at[record_calls]);
        put(record->mail, at[mail]);
        put(record->outbound_caller, at[outbound_caller]);
        ++record;
    }
    return records;
}

TrunkRecord read_trunk(const pqxx::row& row) {
    return {
        .name = text(row, "name"),
        .host = text(row, "host"),
        .username = text(row, "username"),
        .from_user = text(row, "from_user"),
        .outbound_caller = text(row, "outbound_caller"),
        .registers = flag(row, "registers"),
        .is_active = flag(row, "is_active"),
    };
}

OutboundRecord read_outbound(const pqxx::row& row) {
    return {
        .pattern = text(row, "pattern"),
        .trunk_name = text(row, "trunk_name"),
        .fallback_trunks = split_fallback_trunks(text(row, "fallback_trunks")),
        .caller_id = text(row, "caller_id"),
        .position = integer(row, "position"),
        .strip = integer(row, "strip"),
        .prepend = text(row, "prepend"),
        .note = text(row, "note"),
        .is_active = flag(row, "is_active"),
    };
}

InboundRecord read_inbound(const pqxx::row& row) {
    return {
        .did = text(row, "did"),
        .target = text(row, "target"),
        .is_active = flag(row, "is_active"),
        .announcement = text(row, "announcement"),
        .priority = integer(row, "priority"),
        .schedule = text(row, "schedule"),
    };
}

GroupRecord read_group(const pqxx::row& row) {
    return {
        .number = text(row, "number"),
        .label = text(row, "label"),
        .seconds = integer(row, "seconds"),
        .members = read_text_array(row["members"]),
        .is_active = flag(row, "is_active"),
        .record_calls = text(row, "record_calls"),
        .unanswered = text(row, "unanswered"),
    };
}

QueueRecord read_queue(const pqxx::row& row) {
    QueueRecord queue{
        .number = text(row, "number"),
        .label = text(row, "label"),
        .strategy = text(row, "strategy"),
        .max_wait = integer(row, "max_wait"),
    };
    for (const auto& member : read_text_array(row["members"])) {
        if (auto agent = parse_agent(member)) queue.members.push_back(std::move(*agent));
    }
    queue.is_active = flag(row, "is_active");
    queue.record_calls = text(row, "record_calls");
    queue.announce_position = flag(row, "announce_position");
    queue.announce_holdtime = flag(row, "announce_holdtime");
    queue.announce_every = integer(row, "announce_every");
    queue.offer_callback = flag(row, "offer_callback");
    queue.service_seconds = integer(row, "service_seconds");
    queue.unanswered = text(row, "unanswered");
    return queue;
}

MenuRecord read_menu(const pqxx::row& row) {
    return {
        .number = text(row, "number"),
        .label = text(row, "label"),
        .announcement = text(row, "announcement"),
        .timeout_target = text(row, "timeout_target"),
        .invalid_target = text(row, "invalid_target"),
        .choices = read_text_array(row["choices"]),
        .is_active = flag(row, "is_active"),
    };
}

HolidayRecord read_holiday(const pqxx::row& row) {
    return {
        .name = text(row, "name"),
        .spec = text(row, "spec"),
        .announcement = text(row, "announcement"),
        .is_active = flag(row, "is_active"),
    };
}

ScheduleRecord read_schedule(const pqxx::row& row) {
    return {
        .name = text(row, "name"),
        .hours = text(row, "hours"),
        .closed_announcement = text(row, "closed_announcement"),
        .closed_target = text(row, "closed_target"),
    };
}

CallbackRecord read_callback(const pqxx::row& row) {
    return {
        .id = count(row, "id"),
        .queue = text(row, "queue"),
        .number = text(row, "number"),
        .asked = text(row, "asked"),
        .attempts = integer(row, "attempts"),
    };
}

RetentionRecord read_retention(const pqxx::row& row) {
    return {.subject = text(row, "subject"), .days = integer(row, "days")};
}

PhoneRecord read_phone(const pqxx::row& row) {
    return {
        .fingerprint = text(row, "fingerprint"),
        .label = text(row, "label"),
        .seen = optional_text(row, "seen"),
    };
}

UserRecord read_user(const pqxx::row& row) {
    return {
        .username = text(row, "username"),
        .is_admin = flag(row, "is_admin"),
        .extension = optional_text(row, "extension"),
    };
}

}  // namespace quolix
