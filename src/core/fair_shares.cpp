/*
 * Divides a limited amount of room among holders, letting one go beyond its fair part as long as
 * no other of its kind has lately been refused. ShareBook notes what each holder has and whether
 * it is asking, with counts for each kind. FairShares::take judges a request against that book and
 * either books it and returns a Room, or refuses and notes the holders as asking. Room::give_back
 * undoes the booking. ShareBook does no locking itself; the mutex in State guards it.
 */
#include "core/fair_shares.hpp"

#include <algorithm>

namespace quolix {
namespace {

// The most holders remembered as asking: enough for every client of a large office and a flood
// beside it; beyond it the oldest are forgotten first.
constexpr std::size_t most_remembered_asking = 4096;

}  // namespace

std::size_t ShareBook::held_by(const ShareHolder& holder) const {
    const auto found = entries_.find(holder);
    return found == entries_.end() ? 0 : found->second.held;
}

void ShareBook::count(std::map<std::uint8_t, std::size_t>& counts, std::uint8_t kind, bool more) {
    if (more) {
        ++counts[kind];
        return;
    }
    const auto found = counts.find(kind);
    // A kind whose count falls to zero is erased, so the map holds only kinds that have holders.
    if (found != counts.end() && --found->second == 0) counts.erase(found);
}

void ShareBook::add(const ShareHolder& holder, std::size_t amount) {
    auto [entry, made] = entries_.try_emplace(holder);
    // present_ counts the entries of each kind, so it changes only when an entry is made or
    // erased.
    if (made) count(present_, holder.kind, true);
    entry->second.held += amount;
}

void ShareBook::remove(const ShareHolder& holder, std::size_t amount) {
    const auto entry = entries_.find(holder);
    if (entry == entries_.end()) return;
    // Taking off no more than is held keeps the unsigned number from wrapping round to a huge one.
    entry->second.held -= std::min(amount, entry->second.held);
    forget_if_idle(entry);
}

void ShareBook::asked(const ShareHolder& holder, Clock::time_point now) {
    auto [entry, made] = entries_.try_emplace(holder);
    if (made) count(present_, holder.kind, true);
    // One that asks again while remembered is remembered from its first asking, so that one who
    // asks without pause takes one place in the memory; once forgotten, its next asking counts.
    if (entry->second.asked_at) return;
    count(asking_by_kind_, holder.kind, true);
    entry->second.asked_at = now;
    // The queue entry and asked_at carry the same time; forget_old_asking compares the two to tell
    // whether the queue entry still counts.
    asking_.emplace_back(now, holder);
}

void ShareBook::forget_old_asking(Clock::time_point now) {
    while (!asking_.empty() && (now - asking_.front().first >= asking_memory_ || asking_.size() > most_remembered_asking)) {
        const auto [at, holder] = std::move(asking_.front());
        asking_.pop_front();
        const auto entry = entries_.find(holder);
        // A holder that asked again since is remembered by its later asking.
        if (entry == entries_.end() || entry->second.asked_at != at) continue;
        // asked_at must be cleared before forget_if_idle, which keeps every entry that still has
        // one.
        entry->second.asked_at.reset();
        count(asking_by_kind_, holder.kind, false);
        forget_if_idle(entry);
    }
}

// An entry lives while its holder has room or is remembered as asking. A refused holder without
// room therefore still counts as present and makes the fair part of the others smaller.
void ShareBook::forget_if_idle(std::map<ShareHolder, Entry>::iterator entry) {
    if (entry->second.held > 0 || entry->second.asked_at) return;
    // The kind is read from the entry, so this has to come before the erase.
    count(present_, entry->first.kind, false);
    entries_.erase(entry);
}

std::size_t ShareBook::present_beside(const ShareHolder& holder) const {
    const auto kind = present_.find(holder.kind);
    const std::size_t present = kind == present_.end() ? 0 : kind->second;
    // The holder is counted whether or not it has an entry yet, so the result is at least 1 and
    // can be divided by.
    return entries_.contains(holder) ? present : present + 1;
}

bool ShareBook::others_asking(const ShareHolder& holder) const {
    const auto kind = asking_by_kind_.find(holder.kind);
    const std::size_t asking = kind == asking_by_kind_.end() ? 0 : kind->second;
    const auto entry = entries_.find(holder);
    const bool itself = entry != entries_.end() && entry->second.asked_at.has_value();
    // The holder's own asking is taken out, so its own earlier refusal does not bind it.
    return asking > (itself ? 1 : 0);
}

std::size_t ShareBook::fair_part(const ShareHolder& holder, std::size_t room, std::size_t least) const {
    // With room for 100 and four holders present the part is 25; a least of 40 raises it to 40,
    // and the parts may then add up to more than the room.
    return std::max(least, room / present_beside(holder));
}

// Held through a shared pointer by FairShares and by each Room that has something to return, so a
// Room can still give back after its FairShares is gone.
struct FairShares::State {
    State(ShareRules rules, std::function<Clock::time_point()> now)
        : rules(rules), now(std::move(now)), book(rules.asking_memory) {}

    const ShareRules rules;
    const std::function<Clock::time_point()> now;
    mutable std::mutex mutex;
    ShareBook book;
    std::size_t held = 0;

    void give_back(std::size_t amount, const std::vector<ShareHolder>& holders) {
        const std::lock_guard lock(mutex);
        // The total and the book change under one lock, so a take never sees one without the
        // other.
        held -= amount;
        for (const ShareHolder& holder : holders) book.remove(holder, amount);
    }
};

FairShares::FairShares(ShareRules rules, std::function<Clock::time_point()> now) {
    if (!now) now = [] { return Clock::now(); };
    state_ = std::make_shared<State>(rules, std::move(now));
}

std::variant<FairShares::Room, ShareRefusal> FairShares::take(std::size_t amount, std::vector<ShareHolder> holders) {
    if (amount == 0) return Room();
    std::sort(holders.begin(), holders.end());
    // A holder named twice would otherwise be booked twice for one amount. unique removes only
    // neighbours, hence the sort.
    holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
    State& s = *state_;
    const ShareRules& rules = s.rules;
    // The clock is read before the lock is taken, so a clock handed in by the caller does not run
    // under the mutex.
    const Clock::time_point now = s.now();
    const std::lock_guard lock(s.mutex);
    // Old askings must go before the judging below, or holders who gave up long ago would still
    // bind the others and shrink their parts.
    s.book.forget_old_asking(now);

    const ShareHolder* over = nullptr;  // the holder furthest beyond its fair part of the whole
    std::size_t over_after = 0;
    std::size_t over_part = 1;
    bool bound_over = false;         // a holder beyond its fair part while others of its kind ask
    bool one_under = false;          // a holder under its fair part of the whole, counted exactly
    bool within_spare_parts = true;  // no holder beyond its fair part of whole and spare
    bool beyond_most = false;        // a holder beyond the most one takes
    for (const ShareHolder& holder : holders) {
        const std::size_t after = s.book.held_by(holder) + amount;
        const std::size_t part = std::min(s.book.fair_part(holder, rules.whole, rules.least_part), rules.most_per_holder);
        beyond_most = beyond_most || after > rules.most_per_holder;
        if (after > part) {
            // Compares after/part with over_after/over_part by cross-multiplying, which avoids
            // rounding. 300 against a part of 100 beats 400 against 200, since 300 * 200 is more
            // than 400 * 100.
            if (!over || after * over_part > over_after * part) {
                over = &holder;
                over_after = after;
                over_part = part;
            }
            bound_over = bound_over || s.book.others_asking(holder);
        }
        // Divides the whole without raising the result to least_part, so the spare opens only to a
        // request with a holder truly under its even part.
        one_under = one_under || after <= rules.whole / s.book.present_beside(holder);
        within_spare_parts =
            within_spare_parts && after <= s.book.fair_part(holder, rules.whole + rules.spare, rules.least_part);
    }
    const bool in_whole = s.held + amount <= rules.whole && !bound_over && !beyond_most;
    // With a whole of 100, a spare of 12 and a small least part, one holder has all 100 and a
    // second of its kind asks for 10. That is under its 50 and within 112 / 2 = 56, and 110 fits
    // into 112, so it is granted. A third asking for 10 would make 120 and is refused.
    const bool in_spare =
        s.held + amount <= rules.whole + rules.spare && one_under && within_spare_parts && !beyond_most;
    if (!in_whole && !in_spare) {
        ShareRefusal refusal;
        if (over) refusal = ShareRefusal{.shortage = ShareShortage::share, .over = *over};
        // Noting the refusal is what sets bound_over for others of the same kind: beyond their
        // fair part, they get no more from the whole while it is remembered.
        for (const ShareHolder& holder : holders) s.book.asked(holder, now);
        return refusal;
    }
    s.held += amount;
    // The full amount is booked to each holder, while the total above counts it once.
    for (const ShareHolder& holder : holders) s.book.add(holder, amount);
    return Room(state_, amount, std::move(holders));
}

std::size_t FairShares::held() const {
    const std::lock_guard lock(state_->mutex);
    return state_->held;
}

std::size_t FairShares::held_by(const ShareHolder& holder) const {
    const std::lock_guard lock(state_->mutex);
    return state_->book.held_by(holder);
}

FairShares::Room& FairShares::Room::operator=(Room&& other) noexcept {
    if (this != &other) {
        // What this Room already holds is returned first; overwriting it would leave that amount
        // booked for good.
        give_back();
        state_ = std::move(other.state_);
        // The source is left with zero, so its own give_back returns nothing and the amount is not
        // given back twice.
        amount_ = std::exchange(other.amount_, 0);
        holders_ = std::move(other.holders_);
    }
    return *this;
}

void FairShares::Room::give_back() {
    if (!state_ || amount_ == 0) return;
    state_->give_back(amount_, holders_);
    // Dropping the state makes a second call do nothing.
    state_.reset();
    amount_ = 0;
}

}  // namespace quolix
