#pragma once
// The places one listener keeps for connections, shared so that a few clients together never
// hold them all, while one client alone (an office behind one address) may use them all.
//
// A client is a connection's peer address, or, behind a proxy whose forwarded address the service
// believes, the client the proxy forwards (client_address): a proxy's connections belong to the
// client of the request they carry, never to the proxy's one address. An IPv6 client is its /64
// (mask_address), as for sign-ins.
//
// The places are shared as FairShares shares room (core/fair_shares.hpp): first come, first
// served, until a connection finds no place; from then on, while that is remembered, each client
// keeps to its fair part (the places over the clients present). Beyond the places a spare is kept
// for a client under its fair part that comes while the others hold every place.
//
// A connection that waits on its client may be shut to make room: for a request's header (its
// first, or the next on a kept-alive connection, or a TLS handshake), for the rest of a request's
// body, or for the client to take its answer. When a client beyond its fair part opens one more,
// one of its own waiting connections goes; when every place and the spare are taken, one of the
// client that holds the most beyond its fair part. Of a client's waiting connections, the one
// that costs least to shut goes first: one that never finished a header, then one idle between
// requests, then one waiting for a body, then one waiting for its client to read; among them the
// one that has waited longest. A connection being answered (its handler runs, or a live stream
// waits for its next event) is never shut for another. A request that arrives on a connection of
// a client beyond its fair part while others need room (one found no place lately, or holds a
// spare one) shuts one of the client's own waiting connections, or is answered 503 when none of
// them waits.
//
// Beyond the places, a few are kept for this machine's own calls (the dial plan's, which Asterisk
// makes from this machine): a connection from this machine that finds no other place takes one,
// and is served there one request on a route that keeps seats (Router: RouteGroup::keeps_seats),
// then closed.

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/fair_shares.hpp"

namespace quolix::web {

class Request;

// How many connections a listener keeps open at once, so that a flood of idle or slow clients
// cannot use up the process's file descriptors or memory while the others are served.
inline constexpr std::size_t default_max_connections = 512;

// How the places of one listener are shared.
struct SeatRules {
    // The connections the listener keeps open at once.
    std::size_t seats = default_max_connections;
    // Beyond them, the places for a client under its fair part when the others hold all.
    std::size_t spare = default_max_connections / 8;
    // Beyond those, the places kept for this machine's own calls.
    std::size_t kept = 32;
    // Whether a peer is a proxy whose x-forwarded-for names the client; none is when empty.
    std::function<bool(std::string_view peer)> believes_forwarded;
    // How long a client that found no place counts as asking for one.
    std::chrono::steady_clock::duration asking_memory = default_asking_memory;
};

// How long a client told that there is no place for it now is asked to wait before it asks again.
inline constexpr int seat_retry_seconds = 5;

// What a waiting connection waits for its client to do, from the cheapest to shut to the dearest.
enum class WaitingFor {
    header,  // send a request's header: its first (a TLS handshake too), or the next one
    body,    // send the rest of a request's body
    reader,  // take what is sent to it: its answer fills the socket or the stream's window
};

class Seats : public std::enable_shared_from_this<Seats> {
    struct Entry;

public:
    explicit Seats(SeatRules rules) : rules_(std::move(rules)), book_(rules_.asking_memory) {}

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
            refuse,      // answer 503 with Retry-After, then close: its client holds beyond its fair part
        };
        // The header of a request has arrived: the place belongs to the request's client from now
        // on. `keeps_seats` says whether the request's route may be served on a kept place; it
        // need be known only for a kept place.
        Verdict arrived(const Request& request, bool keeps_seats);
        // Whether this is one of the places kept for this machine's own calls.
        bool kept() const { return entry_->kept; }

        // The connection waits on its client from now until `busy`: it may be shut to make room
        // meanwhile. A wait of another kind takes the place of the one before.
        void wait(WaitingFor what);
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
    // Of a client's waiting connections, which go first: those never asked, then the idle ones,
    // then those waiting for a body, then those waiting for their client to read.
    static constexpr std::size_t wait_ranks = 4;

    struct Client {
        std::array<std::list<Entry*>, wait_ranks> waiting;  // each longest waiting first
    };
    struct Entry {
        int socket = -1;
        std::string peer;
        std::string client;
        bool kept = false;
        bool proxied = false;
        bool waiting = false;
        std::size_t rank = 0;  // while waiting
        bool shut = false;
        bool asked = false;  // a request's header has arrived on it
        std::list<Entry*>::iterator place;  // in its client's waiting list, or the kept ones'
    };

    static ShareHolder holder_of(const std::string& client) { return ShareHolder{.name = client}; }
    // Whether a connection of `client` (none for a proxy's, whose client is not known yet) may
    // have a place now, after shutting a waiting connection to make room where that is fair; the
    // lock is held.
    bool place_for(const std::optional<std::string>& client);
    // The seat of a connection given a place, waiting until its first request arrives; the lock is held.
    Seat seated(std::unique_ptr<Entry> entry);
    // Counts the connection of `entry` as its client's; the lock is held.
    void join(Entry& entry);
    // Shuts the connection of `entry` and gives its place back; the lock is held.
    void shut(Entry& entry);
    // Puts `entry` last on the waiting list of `rank`, leaving the one it was on; the lock is held.
    void start_waiting(Entry& entry, std::size_t rank);
    // Takes `entry` off the waiting list it is on; the lock is held.
    void stop_waiting(Entry& entry);
    // Gives the place of `entry` back (it is not shut); the lock is held.
    void leave(Entry& entry);
    // The client's waiting connection to go first, `except` aside; none when none waits. The
    // lock is held.
    Entry* first_to_go(const std::string& client, const Entry* except = nullptr);
    // first_to_go of the client holding the most of those beyond their fair part that hold at
    // least `at_least` and have a waiting connection; none when there is none. The lock is held.
    Entry* first_to_go_of_largest(std::size_t at_least);
    void report_full();
    void report_beyond(const std::string& client);

    const SeatRules rules_;
    std::mutex mutex_;
    ShareBook book_;
    std::unordered_map<std::string, Client> clients_;  // each client that holds a place
    std::list<Entry*> kept_waiting_;
    std::size_t taken_ = 0;       // ordinary places held, spare ones among them
    std::size_t kept_taken_ = 0;  // kept places held
    std::size_t ending_ = 0;      // shut and not yet given back
};

// Marks a connection as waiting on its client while it lives (no seat: nothing).
class Waiting {
public:
    explicit Waiting(Seats::Seat* seat, WaitingFor what = WaitingFor::header) : seat_(seat) {
        if (seat_) seat_->wait(what);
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
