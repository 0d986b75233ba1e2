#pragma once
// The connections of one server that have begun a request, or a TLS handshake, and not finished
// its header. A client that drips many of them must not take every place the server keeps: an
// address may have only so many, its oldest being shut when one more begins, and when every place
// is taken the oldest of all is shut to make room for a new connection. A kept-alive connection
// waiting for its next request is not among them until that request begins.

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace quolix::web {

class UnfinishedHeaders {
public:
    // At most `per_address` unfinished headers of one address at a time.
    explicit UnfinishedHeaders(std::size_t per_address) : per_address_(per_address) {}

    // One connection's place on the list, for the life of the connection.
    class Mark {
    public:
        Mark(std::shared_ptr<UnfinishedHeaders> list, std::string address, int socket)
            : list_(std::move(list)), address_(std::move(address)), socket_(socket) {}
        Mark(const Mark&) = delete;
        Mark& operator=(const Mark&) = delete;
        ~Mark() { end(); }

        // The connection's header has begun: from now until end(), its socket may be shut for a
        // newer connection. The socket stays open until end() has returned.
        void begin();
        void end();

    private:
        friend class UnfinishedHeaders;
        std::shared_ptr<UnfinishedHeaders> list_;
        std::string address_;
        int socket_;
        bool listed_ = false;
        std::list<Mark*>::iterator place_;
    };

    // Marks the connection's header as unfinished while it lives.
    class Unfinished {
    public:
        explicit Unfinished(Mark* mark) : mark_(mark) {
            if (mark_) mark_->begin();
        }
        Unfinished(const Unfinished&) = delete;
        Unfinished& operator=(const Unfinished&) = delete;
        ~Unfinished() {
            if (mark_) mark_->end();
        }

    private:
        Mark* mark_;
    };

    // Shuts the socket of the connection whose header has been unfinished longest; false when
    // there is none.
    bool shut_oldest();

private:
    // Shuts the connection of `place` and takes it off the list; the lock is held.
    void shut(std::list<Mark*>::iterator place);
    void forget(std::list<Mark*>::iterator place);

    const std::size_t per_address_;
    std::mutex mutex_;
    std::list<Mark*> oldest_first_;
    std::unordered_map<std::string, std::size_t> per_address_count_;
};

}  // namespace quolix::web
