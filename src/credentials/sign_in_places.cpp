#include "credentials/sign_in_places.hpp"

#include <algorithm>

namespace quolix {

SharedPlaces::SharedPlaces(std::size_t total, std::size_t per_holder)
    : shares_(std::make_shared<Shares>(total, per_holder)) {}

std::optional<SharedPlaces::Place> SharedPlaces::try_take(std::vector<std::string> holders) {
    std::sort(holders.begin(), holders.end());
    holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
    std::lock_guard lock(shares_->mutex);
    if (shares_->taken >= shares_->total) return std::nullopt;
    for (const std::string& holder : holders) {
        const auto found = shares_->by_holder.find(holder);
        if (found != shares_->by_holder.end() && found->second >= shares_->per_holder) return std::nullopt;
    }
    ++shares_->taken;
    for (const std::string& holder : holders) ++shares_->by_holder[holder];
    return Place(shares_, std::move(holders));
}

std::size_t SharedPlaces::taken() const {
    std::lock_guard lock(shares_->mutex);
    return shares_->taken;
}

std::size_t SharedPlaces::taken_by(const std::string& holder) const {
    std::lock_guard lock(shares_->mutex);
    const auto found = shares_->by_holder.find(holder);
    return found == shares_->by_holder.end() ? 0 : found->second;
}

void SharedPlaces::Shares::give_back(const std::vector<std::string>& holders) {
    std::lock_guard lock(mutex);
    --taken;
    // A holder with no place left is forgotten, so the map holds no more holders than places.
    for (const std::string& holder : holders) {
        const auto found = by_holder.find(holder);
        if (found != by_holder.end() && --found->second == 0) by_holder.erase(found);
    }
}

SharedPlaces::Place& SharedPlaces::Place::operator=(Place&& other) noexcept {
    if (this != &other) {
        give_back();
        shares_ = std::move(other.shares_);
        holders_ = std::move(other.holders_);
    }
    return *this;
}

SharedPlaces::Place::~Place() { give_back(); }

void SharedPlaces::Place::give_back() {
    if (!shares_) return;
    shares_->give_back(holders_);
    shares_.reset();
}

ShareHolder client_holder(std::string_view counting_key) {
    return ShareHolder{.kind = check_client, .name = std::string(counting_key)};
}
ShareHolder name_holder(std::string_view name) { return ShareHolder{.kind = check_name, .name = std::string(name)}; }
std::string person_holder(std::int64_t user_id) { return "person " + std::to_string(user_id); }

}  // namespace quolix
