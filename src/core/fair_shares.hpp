#pragma once
// Room that several holders share, so that a few of them together never hold it all while one
// alone may use it whole: the places on the way to a password check, the downloads' budget, the
// connections of a listener.
//
// A holder is bound only while others need the room: first come, first served up to the whole,
// until somebody asks for room and finds none. From then on, for as long as that asking is
// remembered (the asking memory: long enough to come back as told), each holder of its kind
// takes at most its fair part: the whole over the holders of that kind that are present (hold
// some room, or asked lately), never less than the least part (one take's worth). Holders are of
// kinds (a client, a name, a person), and each is measured against its own kind only.
//
// Beyond the whole a spare is kept for those who come while the others hold it all: a take that
// finds the whole taken may use the spare when one of its holders holds less than its fair part
// of the whole, and none would hold more than its fair part of whole and spare together. So
// whoever comes finds room at once, and the others, who now find none, take no more than their
// fair parts until the room they hold goes back.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quolix {

// One holder of shared room.
struct ShareHolder {
    // Holders are measured against others of their kind only.
    std::uint8_t kind = 0;
    std::string name;

    friend auto operator<=>(const ShareHolder&, const ShareHolder&) = default;
};

// How long a holder that asked for room and found none counts as present: long enough for it to
// come back as it was told to.
inline constexpr std::chrono::seconds default_asking_memory{10};

// Who holds how much of some room and who asked for it lately, counted per kind, and the fair
// parts that follow. It takes no lock: its owner locks.
class ShareBook {
public:
    using Clock = std::chrono::steady_clock;

    explicit ShareBook(Clock::duration asking_memory = default_asking_memory) : asking_memory_(asking_memory) {}

    std::size_t held_by(const ShareHolder& holder) const;
    void add(const ShareHolder& holder, std::size_t amount);
    // Gives back what the holder held; a holder that holds nothing and asked for nothing lately
    // is forgotten.
    void remove(const ShareHolder& holder, std::size_t amount);
    // Notes that the holder asked for room and found none.
    void asked(const ShareHolder& holder, Clock::time_point now);
    // Forgets the asking older than the memory, and the oldest beyond the most it keeps.
    void forget_old_asking(Clock::time_point now);

    // How many holders of the holder's kind are present, the holder among them.
    std::size_t present_beside(const ShareHolder& holder) const;
    // Whether another holder of the holder's kind asked for room lately and found none.
    bool others_asking(const ShareHolder& holder) const;
    // `room` over present_beside(holder), at least `least`.
    std::size_t fair_part(const ShareHolder& holder, std::size_t room, std::size_t least) const;

private:
    struct Entry {
        std::size_t held = 0;
        std::optional<Clock::time_point> asked_at;
    };
    void forget_if_idle(std::map<ShareHolder, Entry>::iterator entry);
    static void count(std::map<std::uint8_t, std::size_t>& counts, std::uint8_t kind, bool more);

    Clock::duration asking_memory_;
    std::map<ShareHolder, Entry> entries_;
    std::map<std::uint8_t, std::size_t> present_;  // entries per kind
    std::map<std::uint8_t, std::size_t> asking_by_kind_;  // entries with an asking per kind
    std::deque<std::pair<Clock::time_point, ShareHolder>> asking_;  // oldest first
};

// Why a take found no room.
enum class ShareShortage {
    share,  // one of its holders would hold more than its fair part
    whole,  // the room is all taken, none of its holders beyond its fair part
};

struct ShareRefusal {
    ShareShortage shortage = ShareShortage::whole;
    // For a shortage of share: the holder that would hold furthest beyond its fair part.
    ShareHolder over;
};

struct ShareRules {
    std::size_t whole = 0;
    std::size_t spare = 0;
    // The least fair part, however many holders are present.
    std::size_t least_part = 1;
    std::chrono::steady_clock::duration asking_memory = default_asking_memory;
    // The most one holder takes, alone or not, where more would cost what the room is not for.
    std::size_t most_per_holder = std::numeric_limits<std::size_t>::max();
};

class FairShares {
    struct State;

public:
    using Clock = ShareBook::Clock;

    // Room taken, given back when it goes.
    class Room {
    public:
        Room() = default;
        Room(Room&& other) noexcept
            : state_(std::move(other.state_)), amount_(std::exchange(other.amount_, 0)), holders_(std::move(other.holders_)) {}
        Room& operator=(Room&& other) noexcept;
        Room(const Room&) = delete;
        Room& operator=(const Room&) = delete;
        ~Room() { give_back(); }

    private:
        friend class FairShares;
        Room(std::shared_ptr<State> state, std::size_t amount, std::vector<ShareHolder> holders)
            : state_(std::move(state)), amount_(amount), holders_(std::move(holders)) {}
        void give_back();

        std::shared_ptr<State> state_;
        std::size_t amount_ = 0;
        std::vector<ShareHolder> holders_;
    };

    // `now` is the clock of the asking memory; the steady clock when none is given.
    explicit FairShares(ShareRules rules, std::function<Clock::time_point()> now = {});

    // `amount` of the room, held by each of `holders` (one named twice counts once) until the
    // Room goes; or why there is none now, the holders then noted as asking. No amount takes
    // no room and is always had.
    std::variant<Room, ShareRefusal> take(std::size_t amount, std::vector<ShareHolder> holders);

    // What all hold now, and what one holder holds.
    std::size_t held() const;
    std::size_t held_by(const ShareHolder& holder) const;

private:
    std::shared_ptr<State> state_;
};

}  // namespace quolix
