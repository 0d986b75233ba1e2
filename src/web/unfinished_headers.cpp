#include "web/unfinished_headers.hpp"

#include <sys/socket.h>

namespace quolix::web {

void UnfinishedHeaders::Mark::begin() {
    if (!list_ || listed_) return;
    UnfinishedHeaders& list = *list_;
    const std::lock_guard lock(list.mutex_);
    place_ = list.oldest_first_.insert(list.oldest_first_.end(), this);
    listed_ = true;
    if (++list.per_address_count_[address_] <= list.per_address_) return;
    // One too many of this address: its oldest goes.
    for (auto it = list.oldest_first_.begin(); it != list.oldest_first_.end(); ++it) {
        if ((*it)->address_ == address_) {
            list.shut(it);
            return;
        }
    }
}

void UnfinishedHeaders::Mark::end() {
    if (!list_) return;
    const std::lock_guard lock(list_->mutex_);
    if (listed_) list_->forget(place_);
}

bool UnfinishedHeaders::shut_oldest() {
    const std::lock_guard lock(mutex_);
    if (oldest_first_.empty()) return false;
    shut(oldest_first_.begin());
    return true;
}

void UnfinishedHeaders::shut(std::list<Mark*>::iterator place) {
    // The connection's own read ends at once; it then closes its socket as after any end.
    ::shutdown((*place)->socket_, SHUT_RDWR);
    forget(place);
}

void UnfinishedHeaders::forget(std::list<Mark*>::iterator place) {
    Mark& mark = **place;
    mark.listed_ = false;
    const auto count = per_address_count_.find(mark.address_);
    if (count != per_address_count_.end() && --count->second == 0) per_address_count_.erase(count);
    oldest_first_.erase(place);
}

}  // namespace quolix::web
