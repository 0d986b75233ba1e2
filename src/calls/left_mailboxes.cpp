#include "calls/left_mailboxes.hpp"

#include <vector>

#include <fmt/format.h>

#include "asterisk/removed_mailboxes.hpp"
#include "core/log.hpp"

namespace quolix::calls {
namespace {

constexpr const char* list_sql =
    "INSERT INTO mailboxes_leaving (extension) VALUES ($1)\n"
    "ON CONFLICT (extension) DO UPDATE SET left_at = now()";
constexpr const char* keep_sql =
    "INSERT INTO mailboxes_kept (mailbox, extension, mail) VALUES ($1, $2, $3)\n"
    "ON CONFLICT (mailbox) DO UPDATE SET extension = EXCLUDED.extension, mail = EXCLUDED.mail";
constexpr const char* unlist_sql = "DELETE FROM mailboxes_leaving WHERE extension = $1";
// The listed mailboxes whose numbers are no extension (again), and whether a caller who reached
// the mailbox at the removal would have finished by now.
constexpr const char* leaving_sql =
    "SELECT l.extension, l.left_at < now() - make_interval(secs => $1) AS settled FROM mailboxes_leaving l\n"
    "WHERE NOT EXISTS (SELECT 1 FROM endpoints e WHERE e.extension = l.extension)";
constexpr const char* taken_again_sql =
    "DELETE FROM mailboxes_leaving l WHERE EXISTS (SELECT 1 FROM endpoints e WHERE e.extension = l.extension)";

struct Leaving {
    std::string extension;
    bool settled = false;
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
            work.exec(taken_again_sql);
            const auto window = std::chrono::duration<double>(asterisk::recording_under_way).count();
            for (const auto& row : work.exec_params(leaving_sql, window)) {
                leaving.push_back({.extension = row[0].as<std::string>(), .settled = row[1].as<bool>()});
            }
        }
        for (const Leaving& mailbox : leaving) {
            const std::string kept_name = asterisk::kept_mailbox_name(mailbox.extension);
            const auto settled = mailbox.settled ? asterisk::Settled::yes : asterisk::Settled::no;
            auto kept = asterisk::keep_messages_left(root, mailbox.extension, kept_name,
                                                     std::chrono::system_clock::now(), settled);
            if (!kept) {
                looked.failures.push_back(fmt::format("the messages left for removed extension {} could not be kept: {}",
                                                      mailbox.extension, kept.error().text()));
                continue;
            }
            if (kept->moved > 0) {
                looked.kept.push_back(fmt::format("voicemail {}  keeps {} message(s) left for removed extension {}",
                                                  kept_name, kept->moved, mailbox.extension));
            }
            if (kept->recording || !mailbox.settled) continue;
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
