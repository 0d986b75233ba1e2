#include "web/seats.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "core/log.hpp"
#include "credentials/addresses.hpp"
#include "web/client_address.hpp"
#include "web/request.hpp"

namespace quolix::web {
namespace {

using Clock = std::chrono::steady_clock;

// Says a line on standard error at most once a minute for each kind of line.
bool time_to_say(std::atomic<std::int64_t>& last_said) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
    std::int64_t last = last_said.load();
    if (last != std::numeric_limits<std::int64_t>::min() && now - last < 60) return false;
    return last_said.compare_exchange_strong(last, now);
}

std::atomic<std::int64_t> places_said{std::numeric_limits<std::int64_t>::min()};
std::atomic<std::int64_t> beyond_said{std::numeric_limits<std::int64_t>::min()};

// The rank of a wait among a client's waiting connections: the lower goes first.
std::size_t wait_rank(WaitingFor what, bool asked) {
    switch (what) {
    case WaitingFor::header: return asked ? 1 : 0;
    case WaitingFor::body: return 2;
    case WaitingFor::reader: return 3;
    }
    return 3;
}

}  // namespace

Seats::Seat::Seat(std::shared_ptr<Seats> seats, std::unique_ptr<Entry> entry)
    : seats_(std::move(seats)), entry_(std::move(entry)) {}

Seats::Seat::~Seat() {
    if (!entry_) return;
    const std::lock_guard lock(seats_->mutex_);
    if (entry_->shut) --seats_->ending_;
    else seats_->leave(*entry_);
}

void Seats::Seat::wait(WaitingFor what) {
    Entry& entry = *entry_;
    const std::lock_guard lock(seats_->mutex_);
    if (entry.shut) return;
    seats_->start_waiting(entry, wait_rank(what, entry.asked));
}

void Seats::Seat::busy() {
    const std::lock_guard lock(seats_->mutex_);
    seats_->stop_waiting(*entry_);
}

Seats::Seat::Verdict Seats::Seat::arrived(const Request& request, bool keeps_seats) {
    Entry& entry = *entry_;
    if (entry.kept) return keeps_seats ? Verdict::serve_once : Verdict::refuse;
    Seats& seats = *seats_;
    std::optional<std::string> forwarded;
    if (entry.proxied) {
        forwarded = mask_address(client_address(entry.peer, request.headers(), seats.rules_.believes_forwarded));
    }
    const std::lock_guard lock(seats.mutex_);
    entry.asked = true;
    if (entry.shut) return Verdict::serve;  // it ends anyway
    if (forwarded && *forwarded != entry.client) {
        const std::optional<std::size_t> rank = entry.waiting ? std::optional(entry.rank) : std::nullopt;
        seats.leave(entry);
        entry.client = *forwarded;
        seats.join(entry);
        if (rank) seats.start_waiting(entry, *rank);
    }
    const ShareHolder holder = holder_of(entry.client);
    seats.book_.forget_old_asking(Clock::now());
    // Others need room while one of them asks for a place, or holds a spare one.
    const bool pressed = seats.book_.others_asking(holder) || seats.taken_ > seats.rules_.seats;
    if (!pressed || seats.book_.held_by(holder) <= seats.book_.fair_part(holder, seats.rules_.seats, 1))
        return Verdict::serve;
    // Beyond its fair part while others need room: a connection of its own that waits makes
    // room, or this request waits for the client's own to end.
    if (Entry* other = seats.first_to_go(entry.client, &entry)) {
        seats.shut(*other);
        return Verdict::serve;
    }
    seats.report_beyond(entry.client);
    return Verdict::refuse;
}

std::optional<Seats::Seat> Seats::take(int socket, std::string peer, bool own) {
    const bool proxied = rules_.believes_forwarded && rules_.believes_forwarded(peer);
    auto entry =
        std::make_unique<Entry>(Entry{.socket = socket, .peer = peer, .client = mask_address(peer), .proxied = proxied});
    const std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    book_.forget_old_asking(now);
    // A proxy's connections belong to the clients of their requests: its own address holds no share.
    if (place_for(proxied ? std::nullopt : std::optional(entry->client))) {
        join(*entry);
        return seated(std::move(entry));
    }
    if (!proxied) book_.asked(holder_of(entry->client), now);
    if (own) {
        if (kept_taken_ >= rules_.kept && !kept_waiting_.empty()) shut(*kept_waiting_.front());
        if (kept_taken_ < rules_.kept) {
            entry->kept = true;
            ++kept_taken_;
            return seated(std::move(entry));
        }
    }
    report_full();
    return std::nullopt;
}

bool Seats::place_for(const std::optional<std::string>& client) {
    // Shut connections end at once, but each holds its descriptor until it has: past this many,
    // no connection is shut to make room for another.
    const bool may_shut = ending_ <= rules_.seats / 8 + 1;
    if (!client) {
        if (taken_ < rules_.seats + rules_.spare) return true;
        Entry* victim = may_shut ? first_to_go_of_largest(1) : nullptr;
        if (victim) shut(*victim);
        return victim != nullptr;
    }
    const ShareHolder holder = holder_of(*client);
    const std::size_t after = book_.held_by(holder) + 1;
    const std::size_t present = book_.present_beside(holder);
    const bool beyond = after > book_.fair_part(holder, rules_.seats, 1);
    // A free place for anybody, unless the client is beyond its fair part while others find none;
    // a spare one for a client under its fair part.
    if (taken_ < rules_.seats && !(beyond && book_.others_asking(holder))) return true;
    if (taken_ < rules_.seats + rules_.spare && after <= rules_.seats / present) return true;
    if (!may_shut) return false;
    // Room is made by a waiting connection: the client's own when it is beyond its fair part, else
    // one of the client that holds the most beyond its own (and still more than this client will),
    // else the client's own.
    Entry* victim = beyond ? first_to_go(*client) : nullptr;
    if (!victim) victim = first_to_go_of_largest(after + 1);
    if (!victim) victim = first_to_go(*client);
    if (!victim) return false;
    shut(*victim);
    return true;
}

Seats::Seat Seats::seated(std::unique_ptr<Entry> entry) {
    // A connection just accepted has not yet finished a request: it waits from the start, so a
    // burst of connections that the server has not yet begun to read can make room as any other.
    start_waiting(*entry, wait_rank(WaitingFor::header, false));
    return Seat(shared_from_this(), std::move(entry));
}

std::size_t Seats::held_by(const std::string& client) {
    const std::lock_guard lock(mutex_);
    return book_.held_by(holder_of(client));
}

void Seats::join(Entry& entry) {
    book_.add(holder_of(entry.client), 1);
    clients_.try_emplace(entry.client);
    ++taken_;
}

void Seats::shut(Entry& entry) {
    // The connection's own read or write ends at once; it then closes its socket as after any
    // end, and gives its place back last.
    ::shutdown(entry.socket, SHUT_RDWR);
    leave(entry);
    entry.shut = true;
    ++ending_;
}

void Seats::start_waiting(Entry& entry, std::size_t rank) {
    if (entry.waiting && entry.rank == rank) return;
    stop_waiting(entry);
    std::list<Entry*>& list = entry.kept ? kept_waiting_ : clients_[entry.client].waiting[rank];
    entry.place = list.insert(list.end(), &entry);
    entry.waiting = true;
    entry.rank = rank;
}

void Seats::stop_waiting(Entry& entry) {
    if (!entry.waiting) return;
    std::list<Entry*>& list = entry.kept ? kept_waiting_ : clients_[entry.client].waiting[entry.rank];
    list.erase(entry.place);
    entry.waiting = false;
}

void Seats::leave(Entry& entry) {
    stop_waiting(entry);
    if (entry.kept) {
        --kept_taken_;
        return;
    }
    --taken_;
    const ShareHolder holder = holder_of(entry.client);
    book_.remove(holder, 1);
    if (book_.held_by(holder) == 0) clients_.erase(entry.client);
}

Seats::Entry* Seats::first_to_go(const std::string& client, const Entry* except) {
    const auto found = clients_.find(client);
    if (found == clients_.end()) return nullptr;
    for (const std::list<Entry*>& list : found->second.waiting) {
        for (Entry* entry : list) {
            if (entry != except) return entry;
        }
    }
    return nullptr;
}

Seats::Entry* Seats::first_to_go_of_largest(std::size_t at_least) {
    const std::string* largest = nullptr;
    std::size_t most = 0;
    for (const auto& [client, seats] : clients_) {
        const ShareHolder holder = holder_of(client);
        const std::size_t held = book_.held_by(holder);
        if (held < at_least || held <= most || held <= book_.fair_part(holder, rules_.seats, 1)) continue;
        const bool waits = std::any_of(seats.waiting.begin(), seats.waiting.end(),
                                       [](const std::list<Entry*>& list) { return !list.empty(); });
        if (!waits) continue;
        largest = &client;
        most = held;
    }
    return largest ? first_to_go(*largest) : nullptr;
}

void Seats::report_full() {
    if (!time_to_say(places_said)) return;
    print_err(fmt::format("WARNING   {} connections are open, as many as the server keeps, and none that waits "
                          "may make room: new ones are closed at once",
                          rules_.seats + rules_.spare));
}

void Seats::report_beyond(const std::string& client) {
    if (!time_to_say(beyond_said)) return;
    const ShareHolder holder = holder_of(client);
    print_err(fmt::format("WARNING   {} holds {} connections, beyond its fair part of {} while others find no "
                          "place, and none of them waits: its new requests are answered 503",
                          client, book_.held_by(holder), book_.fair_part(holder, rules_.seats, 1)));
}

}  // namespace quolix::web
