#include "support/statement_trace.hpp"

#include <optional>
#include <utility>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quolix::testing {
namespace {

constexpr std::string_view query_opening = "\tQuery\t \"";
constexpr std::string_view parse_opening = "\tParse\t \"";
constexpr std::string_view bind_opening = "\tBind\t \"";

// The values of a Bind line: each parameter is written as its length and its bytes between single
// quotes, after the portal's and the statement's names.
std::vector<std::string> bound_values(const std::string& line) {
    std::vector<std::string> values;
    std::size_t at = line.find("\tBind\t");
    while ((at = line.find('\'', at)) != std::string::npos) {
        const std::size_t close = line.find('\'', at + 1);
        if (close == std::string::npos) break;
        values.push_back(line.substr(at + 1, close - at - 1));
        at = close + 1;
    }
    return values;
}

// The first quoted name after `at` in a message line (a statement's or a portal's), and where the
// text after its closing quote begins.
std::pair<std::string, std::size_t> quoted_name(const std::string& line, std::size_t at) {
    const std::size_t open = line.find('"', at);
    if (open == std::string::npos) return {"", std::string::npos};
    const std::size_t close = line.find('"', open + 1);
    if (close == std::string::npos) return {"", std::string::npos};
    return {line.substr(open + 1, close - open - 1), close + 1};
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
    std::string trace_text(static_cast<std::size_t>(end - read_up_to_), '\0');
    std::fseek(file_, read_up_to_, SEEK_SET);
    const std::size_t got = std::fread(trace_text.data(), 1, trace_text.size(), file_);
    trace_text.resize(got);
    std::fseek(file_, 0, SEEK_END);
    read_up_to_ = end;

    // A message's first line: a timestamp (unless suppressed), "F" (sent by the client) or "B"
    // (by the server), the length, the message's type and its contents; a query's text goes on
    // over further lines, up to its closing quote before the next message.
    Taken taken;
    std::optional<std::string> text;  // the statement whose text is being read
    bool parsed = false;               // its text came with Parse: a Bind follows
    std::string prepared_as;           // the name it is prepared under, when it has one
    auto end_text = [&] {
        if (!text) return;
        // A query's text ends with its closing quote; a parsed one's with the quote and the
        // parameters' types after it.
        const std::size_t quote = text->rfind('"');
        if (quote != std::string::npos) text->resize(quote);
        // A named statement is sent when it is bound, as often as it is bound.
        if (!prepared_as.empty()) {
            prepared_[prepared_as] = std::move(*text);
        } else {
            taken.sent.push_back({.text = std::move(*text), .with_parameters = parsed});
        }
        text.reset();
    };
    std::istringstream lines(trace_text);
    for (std::string line; std::getline(lines, line);) {
        const bool sent = line.rfind("F\t", 0) == 0 || line.find("\tF\t") != std::string::npos;
        const bool received = line.rfind("B\t", 0) == 0 || line.find("\tB\t") != std::string::npos;
        if (!sent && !received) {
            if (text) *text += "\n" + line;
            continue;
        }
        end_text();
        if (!sent) continue;
        if (const std::size_t at = line.find(query_opening); at != std::string::npos) {
            ++taken.statements;
            text = line.substr(at + query_opening.size());
            parsed = false;
            prepared_as.clear();
        } else if (const std::size_t at = line.find(parse_opening); at != std::string::npos) {
            auto [name, after] = quoted_name(line, at);
            const std::size_t opening = line.find('"', after);
            text = opening == std::string::npos ? std::string() : line.substr(opening + 1);
            parsed = true;
            prepared_as = std::move(name);
        } else if (const std::size_t at = line.find(bind_opening); at != std::string::npos) {
            ++taken.statements;
            const auto [portal, after] = quoted_name(line, at);
            const std::string statement = after == std::string::npos ? "" : quoted_name(line, after).first;
            if (auto found = prepared_.find(statement); !statement.empty() && found != prepared_.end()) {
                taken.sent.push_back(
                    {.text = found->second, .parameters = bound_values(line), .with_parameters = true, .prepared = true});
            } else if (!taken.sent.empty() && taken.sent.back().with_parameters) {
                taken.sent.back().parameters = bound_values(line);
            }
        }
    }
    end_text();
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
