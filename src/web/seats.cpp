#include "web/seats.hpp"

#include <sys/socket.h>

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

// Says a line on standard error at most once a minute for each kind of line.
bool time_to_say(std::atomic<std::int64_t>& last_said) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    std::int64_t last = last_said.load();
    if (last != std::numeric_limits<std::int64_t>::min() && now - last < 60) return false;
    return last_said.compare_exchange_strong(last, now);
}

std::atomic<std::int64_t> places_said{std::numeric_limits<std::int64_t>::min()};
std::atomic<std::int64_t> share_said{std::numeric_limits<std::int64_t>::min()};

}  // namespace

Seats::Seat::Seat(std::shared_ptr<Seats> seats, std::unique_ptr<Entry> entry)
    : seats_(std::move(seats)), entry_(std::move(entry)) {}

Seats::Seat::~Seat() {
    if (!entry_) return;
    const std::lock_guard lock(seats_->mutex_);
    if (entry_->shut) --seats_->ending_;
    else seats_->leave(*entry_);
}

void Seats::Seat::wait() {
    Seats& seats = *seats_;
    Entry& entry = *entry_;
    const std::lock_guard lock(seats.mutex_);
    if (entry.shut) return;
    seats.start_waiting(entry);
}

void Seats::Seat::busy() {
    const std::lock_guard lock(seats_->mutex_);
    seats_->stop_waiting(*entry_);
}

Seats::Seat::Verdict Seats::Seat::arrived(const Request& request, bool keeps_seats) {
    Entry& entry = *entry_;
    if (entry.kept) return keeps_seats ? Verdict::serve_once : Verdict::refuse;
    if (!entry.proxied) {
        const std::lock_guard lock(seats_->mutex_);
        entry.asked = true;
        return Verdict::serve;
    }
    const std::string client = mask_address(client_address(entry.peer, request.header("x-forwarded-for"), true));
    Seats& seats = *seats_;
    const std::lock_guard lock(seats.mutex_);
    entry.asked = true;
    if (entry.shut) return Verdict::serve;  // it ends anyway
    if (client != entry.client) {
        const bool was_waiting = entry.waiting;
        seats.stop_waiting(entry);
        --seats.clients_[entry.client].held;
        seats.forget_if_empty(entry.client);
        entry.client = client;
        ++seats.clients_[client].held;
        if (was_waiting) seats.start_waiting(entry);
    }
    Client& holder = seats.clients_[client];
    if (holder.held <= seats.rules_.share) return Verdict::serve;
    // One too many of this client: its connection that has waited longest makes room, or, when
    // all of them are being answered, this request waits for its client's own to end.
    if (Entry* other = first_to_go(holder); other && other != &entry) {
        seats.shut(*other);
        return Verdict::serve;
    }
    seats.report(Shortage::share, client);
    return Verdict::refuse;
}

std::optional<Seats::Seat> Seats::take(int socket, std::string peer, bool own) {
    const bool proxied = rules_.believes_forwarded && rules_.believes_forwarded(peer);
    auto entry =
        std::make_unique<Entry>(Entry{.socket = socket, .peer = peer, .client = mask_address(peer), .proxied = proxied});
    const std::string client = entry->client;
    const std::lock_guard lock(mutex_);
    std::optional<Shortage> shortage;
    // Shut connections end at once, but each holds its descriptor until it has: past this many,
    // no connection is shut to make room for another. A client under its share that finds a free
    // place takes it all the same, so that one client's storm of shut connections never turns
    // away the others.
    const bool may_shut = ending_ <= rules_.seats / 8 + 1;
    // A proxy's connections belong to the clients of their requests: its own address holds no share.
    if (!proxied && clients_[client].held >= rules_.share) {
        Entry* own_waiting = may_shut ? first_to_go(clients_[client]) : nullptr;
        if (own_waiting) shut(*own_waiting);
        else shortage = Shortage::share;
    }
    if (!shortage && taken_ >= rules_.seats) {
        Entry* victim = may_shut ? first_to_go_of_largest() : nullptr;
        if (victim) shut(*victim);
        else shortage = Shortage::places;
    }
    if (!shortage) {
        ++clients_[client].held;
        ++taken_;
        return seated(std::move(entry));
    }
    forget_if_empty(client);
    if (own) {
        if (kept_taken_ >= rules_.kept && !kept_waiting_.empty()) shut(*kept_waiting_.front());
        if (kept_taken_ < rules_.kept) {
            entry->kept = true;
            ++kept_taken_;
            return seated(std::move(entry));
        }
    }
    report(*shortage, client);
    return std::nullopt;
}

Seats::Seat Seats::seated(std::unique_ptr<Entry> entry) {
    // A connection just accepted has not yet finished a request: it waits from the start, so a
    // burst of connections that the server has not yet begun to read can make room as any other.
    start_waiting(*entry);
    return Seat(shared_from_this(), std::move(entry));
}

std::size_t Seats::held_by(const std::string& client) {
    const std::lock_guard lock(mutex_);
    const auto found = clients_.find(client);
    return found == clients_.end() ? 0 : found->second.held;
}

void Seats::shut(Entry& entry) {
    // The connection's own read ends at once; it then closes its socket as after any end, and
    // gives its place back last.
    ::shutdown(entry.socket, SHUT_RDWR);
    leave(entry);
    entry.shut = true;
    ++ending_;
}

void Seats::start_waiting(Entry& entry) {
    if (entry.waiting) return;
    std::list<Entry*>& list = entry.kept ? kept_waiting_ : clients_[entry.client].waiting;
    entry.place = list.insert(list.end(), &entry);
    entry.waiting = true;
}

void Seats::stop_waiting(Entry& entry) {
    if (!entry.waiting) return;
    std::list<Entry*>& list = entry.kept ? kept_waiting_ : clients_[entry.client].waiting;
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
    --clients_[entry.client].held;
    forget_if_empty(entry.client);
}

Seats::Entry* Seats::first_to_go(Client& client) {
    for (Entry* entry : client.waiting) {
        if (!entry->asked) return entry;
    }
    return client.waiting.empty() ? nullptr : client.waiting.front();
}

Seats::Entry* Seats::first_to_go_of_largest() {
    Client* largest = nullptr;
    for (auto& [address, client] : clients_) {
        if (client.waiting.empty()) continue;
        if (!largest || client.held > largest->held) largest = &client;
    }
    return largest ? first_to_go(*largest) : nullptr;
}

void Seats::forget_if_empty(const std::string& client) {
    const auto found = clients_.find(client);
    if (found != clients_.end() && found->second.held == 0 && found->second.waiting.empty()) clients_.erase(found);
}

void Seats::report(Shortage shortage, const std::string& client) {
    if (shortage == Shortage::places) {
        if (!time_to_say(places_said)) return;
        print_err(fmt::format("WARNING   {} connections are open, as many as the server keeps, and none of them "
                              "waits: new ones are closed at once",
                              rules_.seats));
        return;
    }
    if (!time_to_say(share_said)) return;
    print_err(fmt::format("WARNING   {} holds {} connections, as many as one client may, and none of them waits: "
                          "its new ones are turned away",
                          client, rules_.share));
}

}  // namespace quolix::web
