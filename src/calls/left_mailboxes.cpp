#include "calls/left_mailboxes.hpp"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "asterisk/removed_mailboxes.hpp"
#include "core/log.hpp"

namespace quolix::calls {
namespace {

constexpr const char* list_sql =
    "INSERT INTO mailboxes_leaving (extension) VALUES ($1)\n"
    "ON CONFLICT (extension) DO UPDATE SET left_at = now(), taken_again_at = NULL";
constexpr const char* keep_sql =
    "INSERT INTO mailboxes_kept (mailbox, extension, mail) VALUES ($1, $2, $3)\n"
    "ON CONFLICT (mailbox) DO UPDATE SET extension = EXCLUDED.extension, mail = EXCLUDED.mail";
// The moment is taken when the statement runs: the new extension's mailbox takes callers only
// after the change commits, so a message begun before this moment is the removed one's.
constexpr const char* taken_again_sql =
    "UPDATE mailboxes_leaving SET taken_again_at = clock_timestamp()\n"
    "WHERE extension = $1 AND taken_again_at IS NULL";
constexpr const char* unlist_sql = "DELETE FROM mailboxes_leaving WHERE extension = $1";
// The listed mailboxes: whether a caller who reached the mailbox at the removal would have
// finished by now, and whether the number is an extension again, since when (whole seconds).
constexpr const char* leaving_sql =
    "SELECT l.extension, l.left_at < now() - make_interval(secs => $1) AS settled,\n"
    "       EXISTS (SELECT 1 FROM endpoints e WHERE e.extension = l.extension) AS taken,\n"
    "       floor(extract(epoch FROM l.taken_again_at))::bigint AS taken_again_at\n"
    "FROM mailboxes_leaving l";

struct Leaving {
    std::string extension;
    bool settled = false;
    std::optional<std::int64_t> taken_again_at;
};

// What one look at the leaving mailboxes came to: lines for standard output and error.
struct Looked {
    std::vector<std::string> kept;
    std::vector<std::string> failures;
};

}  // namespace

void list_leaving_mailbox(pqxx::transaction_base& work, const std::string& extension, const std::string& mail) {
    work.exec_params(list_sql, extension);
    work.exec_params(keep_sql, asterisk::kept_mailbox_name(extension), extension, mail);
}

void note_number_taken_again(pqxx::transaction_base& work, const std::string& extension) {
    work.exec_params(taken_again_sql, extension);
}

Result<bool> empty_leaving_mailbox(const std::filesystem::path& root, const std::string& extension,
                                   std::chrono::system_clock::time_point now) {
    return asterisk::empty_removed_mailbox(root, extension, now);
}

Task<void> let_leaving_mailboxes_go(AppState& state) {
    auto done = co_await state.db->run([root = std::filesystem::path(state.voicemail)](pqxx::connection& connection) {
        Looked looked;
        std::vector<Leaving> leaving;
        {
            pqxx::nontransaction work(connection);
            const auto window = std::chrono::duration<double>(asterisk::recording_under_way).count();
            for (const auto& row : work.exec_params(leaving_sql, window)) {
                Leaving mailbox{.extension = row[0].as<std::string>(), .settled = row[1].as<bool>()};
                if (!row[3].is_null()) {
                    mailbox.taken_again_at = row[3].as<std::int64_t>();
                } else if (row[2].as<bool>()) {
                    // An extension of the number made some other way (a restore): its mailbox is
                    // its own, and the listing goes.
                    work.exec_params(unlist_sql, mailbox.extension);
                    continue;
                }
                leaving.push_back(std::move(mailbox));
            }
        }
        for (const Leaving& mailbox : leaving) {
            const std::string kept_name = asterisk::kept_mailbox_name(mailbox.extension);
            const auto settled = mailbox.settled ? asterisk::Settled::yes : asterisk::Settled::no;
            auto kept = asterisk::keep_messages_left(root, mailbox.extension, kept_name,
                                                     std::chrono::system_clock::now(), settled, mailbox.taken_again_at);
            if (!kept) {
                looked.failures.push_back(fmt::format("the messages left for removed extension {} could not be kept: {}",
                                                      mailbox.extension, kept.error().text()));
                continue;
            }
            if (kept->moved > 0) {
                looked.kept.push_back(fmt::format("voicemail {}  keeps {} message(s) left for removed extension {}",
                                                  kept_name, kept->moved, mailbox.extension));
            }
            // A caller who reached the mailbox before the removal is done once it is settled; what
            // records into the mailbox of a number made again is its new extension's.
            if (!mailbox.settled || (kept->recording && !mailbox.taken_again_at)) continue;
            pqxx::nontransaction work(connection);
            work.exec_params(unlist_sql, mailbox.extension);
        }
        return looked;
    });
    if (!done) {
        print_err(fmt::format("could not look at the mailboxes of removed extensions: {}", done.error().text()));
        co_return;
    }
    for (const std::string& line : done->kept) print_out(line);
    for (const std::string& failure : done->failures) print_err(failure);
}

}  // namespace quolix::calls
