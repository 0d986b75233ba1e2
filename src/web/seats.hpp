#pragma once
// The places one listener keeps for connections, shared so that no client holds them all.
//
// A client is a connection's peer address, or, behind a proxy whose forwarded address the service
// believes, the client the proxy forwards (client_address): a proxy's connections belong to the
// client of the request they carry, never to the proxy's one address. An IPv6 client is its /64
// (mask_address), as for sign-ins. One client holds at most
// its share of the places. A connection that waits (for its first byte, the rest of a header or
// a TLS handshake, or its next request on a kept-alive connection) may be shut to make room:
// when a client at its share opens one more, one of its own waiting connections goes; when every
// place is taken, one of the client holding the most. Of a client's waiting connections, one that
// never finished a request's header goes first, else the one that has waited longest. A connection
// that is being answered is never shut for another.
//
// Beyond the places, a few are kept for this machine's own calls (the dial plan's, which Asterisk
// makes from this machine): a connection from this machine that finds no other place takes one,
// and is served there one request on a route that keeps seats (Router: RouteGroup::keeps_seats),
// then closed.

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quolix::web {

class Request;

// How many connections a listener keeps open at once, so that a flood of idle or slow clients
// cannot use up the process's file descriptors or memory while the others are served.
inline constexpr std::size_t default_max_connections = 512;

// How the places of one listener are shared.
struct SeatRules {
    // The connections the listener keeps open at once.
    std::size_t seats = default_max_connections;
    // Of them, what one client may hold.
    std::size_t share = 128;
    // Beyond them, the places kept for this machine's own calls.
    std::size_t kept = 32;
    // Whether a peer is a proxy whose x-forwarded-for names the client; none is when empty.
    std::function<bool(std::string_view peer)> believes_forwarded;
};

// How long a client told that there is no place for it now is asked to wait before it asks again.
inline constexpr int seat_retry_seconds = 5;

class Seats : public std::enable_shared_from_this<Seats> {
    struct Entry;

public:
    explicit Seats(SeatRules rules) : rules_(std::move(rules)) {}

    // One connection's place, for the life of the connection. The connection's socket stays open
    // until the place is given back (the destructor), so that shutting a waiting connection never
    // shuts another that got its descriptor.
    class Seat {
    public:
        Seat(Seat&& other) noexcept = default;
        Seat& operator=(Seat&&) = delete;
        ~Seat();

        // What became of a request whose header has arrived.
        enum class Verdict {
            serve,       // answer it as usual
            serve_once,  // answer it, then close the connection: it holds a place kept for this machine
            refuse,      // answer 503 with Retry-After, then close: its client holds its share
        };
        // The header of a request has arrived: the place belongs to the request's client from now
        // on. `keeps_seats` says whether the request's route may be served on a kept place; it
        // need be known only for a kept place.
        Verdict arrived(const Request& request, bool keeps_seats);
        // Whether this is one of the places kept for this machine's own calls.
        bool kept() const { return entry_->kept; }

        // The connection waits from now until `busy`: it may be shut to make room meanwhile.
        void wait();
        void busy();

    private:
        friend class Seats;
        Seat(std::shared_ptr<Seats> seats, std::unique_ptr<Entry> entry);
        std::shared_ptr<Seats> seats_;
        std::unique_ptr<Entry> entry_;
    };

    // A place for a connection just accepted on `socket` from `peer`; `own` when it comes from
    // this machine. None when no place can be had: the connection is to be closed at once.
    std::optional<Seat> take(int socket, std::string peer, bool own);

    // What the client (an address, or an IPv6 /64 as mask_address writes it) holds of the places now.
    std::size_t held_by(const std::string& client);

private:
    // Why a connection or a request found no place.
    enum class Shortage { places, share };

    struct Client {
        std::size_t held = 0;
        std::list<Entry*> waiting;  // longest waiting first
    };
    struct Entry {
        int socket = -1;
        std::string peer;
        std::string client;
        bool kept = false;
        bool proxied = false;
        bool waiting = false;
        bool shut = false;
        bool asked = false;  // a request's header has arrived on it
        std::list<Entry*>::iterator place;  // in its client's waiting list, or the kept ones'
    };

    // The seat of a connection given a place, waiting until its first request arrives; the lock is held.
    Seat seated(std::unique_ptr<Entry> entry);
    // Shuts the connection of `entry` and gives its place back; the lock is held.
    void shut(Entry& entry);
    // Puts `entry` last on its waiting list, when it is on none; the lock is held.
    void start_waiting(Entry& entry);
    // Takes `entry` off the waiting list it is on; the lock is held.
    void stop_waiting(Entry& entry);
    // Gives the place of `entry` back (it is not shut); the lock is held.
    void leave(Entry& entry);
    // The client's waiting connection to go first: one that never finished a request's header,
    // else the one waiting longest; none when none of its connections waits. The lock is held.
    static Entry* first_to_go(Client& client);
    // first_to_go of the client holding the most of those with a waiting connection; none when
    // nobody waits. The lock is held.
    Entry* first_to_go_of_largest();
    void forget_if_empty(const std::string& client);
    void report(Shortage shortage, const std::string& client);

    const SeatRules rules_;
    std::mutex mutex_;
    std::unordered_map<std::string, Client> clients_;
    std::list<Entry*> kept_waiting_;
    std::size_t taken_ = 0;       // ordinary places held
    std::size_t kept_taken_ = 0;  // kept places held
    std::size_t ending_ = 0;      // shut and not yet given back
};

// Marks a connection as waiting while it lives (no seat: nothing).
class Waiting {
public:
    explicit Waiting(Seats::Seat* seat) : seat_(seat) {
        if (seat_) seat_->wait();
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
    ~Waiting() {
        if (seat_) seat_->busy();
    }

private:
    Seats::Seat* seat_;
};

}  // namespace quolix::web
