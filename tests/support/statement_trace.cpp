#include "support/statement_trace.hpp"

#include <cstdlib>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace quolix::testing {
namespace {

// The seconds into the day of a trace line's timestamp ("YYYY-MM-DD HH:MM:SS.uuuuuu\t"), when it
// has one.
std::optional<double> seconds_of_day(const std::string& line) {
    if (line.size() < 27 || line[4] != '-' || line[10] != ' ' || line[19] != '.') return std::nullopt;
    const int hours = std::atoi(line.substr(11, 2).c_str());
    const int minutes = std::atoi(line.substr(14, 2).c_str());
    const int seconds = std::atoi(line.substr(17, 2).c_str());
    const int micros = std::atoi(line.substr(20, 6).c_str());
    return hours * 3600.0 + minutes * 60.0 + seconds + micros / 1e6;
}

}  // namespace

StatementTrace::StatementTrace() : file_(std::tmpfile()) {
    if (file_ == nullptr) throw std::runtime_error("no temporary file for the statement trace");
}

StatementTrace::~StatementTrace() { std::fclose(file_); }

StatementTrace::Taken StatementTrace::take() {
    std::fflush(file_);
    std::fseek(file_, 0, SEEK_END);
    const long end = std::ftell(file_);
    std::string text(static_cast<std::size_t>(end - read_up_to_), '\0');
    std::fseek(file_, read_up_to_, SEEK_SET);
    const std::size_t got = std::fread(text.data(), 1, text.size(), file_);
    text.resize(got);
    std::fseek(file_, 0, SEEK_END);
    read_up_to_ = end;

    // A message's first line: a timestamp (unless suppressed), "F" (sent by the client) or "B"
    // (by the server), the length, the message's type and its contents.
    Taken taken;
    std::optional<double> busy_since;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const bool sent = line.rfind("F\t", 0) == 0 || line.find("\tF\t") != std::string::npos;
        const bool received = line.rfind("B\t", 0) == 0 || line.find("\tB\t") != std::string::npos;
        if (!sent && !received) continue;
        if (sent && (line.find("\tQuery\t") != std::string::npos || line.find("\tBind\t") != std::string::npos)) {
            ++taken.statements;
        }
        const std::optional<double> at = seconds_of_day(line);
        if (!at) continue;
        if (sent && !busy_since) busy_since = at;
        if (received && busy_since && line.find("\tReadyForQuery\t") != std::string::npos) {
            double busy = *at - *busy_since;
            if (busy < 0) busy += 86400;  // past midnight
            taken.busy_seconds += busy;
            busy_since.reset();
        }
    }
    return taken;
}

std::shared_ptr<DbClient> traced_client(const std::string& conninfo, StatementTrace& trace) {
    auto client = DbClient::connect(conninfo, 1);
    if (!client) throw std::runtime_error("no database: " + client.error().text());
    // The pool's one connection is the one every piece of work of the client gets.
    auto start_trace = [&trace](pqxx::connection& connection) { connection.trace(trace.file()); };
    if (auto traced = (*client)->run_now(start_trace); !traced) throw std::runtime_error(traced.error().text());
    return *client;
}

}  // namespace quolix::testing
