// Closable hand-off queue of capacity 0.
//
// `send` waits until a receiver has taken the item (or the queue is closed),
// so the consumer sees every report while the producer is still running and
// the producer never runs ahead of it. The producer closes the queue after
// its last item; `receive` returns nothing once the queue is closed and
// drained. Any number of threads may use one queue; the system uses one
// producer and one consumer per queue.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace parvel {

template <class T>
class Chan {
public:
    Chan() = default;
    Chan(const Chan&) = delete;
    Chan& operator=(const Chan&) = delete;

    // Hands `item` over and waits until it has been taken. Returns false,
    // dropping the item, when the queue is closed.
    bool send(T item) {
        std::unique_lock lock(mu_);
        senderCv_.wait(lock, [&] { return !slot_ || closed_; });
        if (closed_) return false;
        slot_.emplace(std::move(item));
        const unsigned long long ticket = ++sent_;
        receiverCv_.notify_one();
        senderCv_.wait(lock, [&] { return taken_ >= ticket || closed_; });
        if (taken_ < ticket) {  // closed before anyone took it
            slot_.reset();
            return false;
        }
        return true;
    }

    // The next item, or nothing once the queue is closed and empty.
    std::optional<T> receive() {
        std::unique_lock lock(mu_);
        receiverCv_.wait(lock, [&] { return slot_.has_value() || closed_; });
        if (!slot_) return std::nullopt;
        std::optional<T> out(std::move(slot_));
        slot_.reset();
        ++taken_;
        senderCv_.notify_all();
        return out;
    }

    // Marks the item received last as dealt with. A receiver that marks
    // every item lets a third party wait (`waitProcessed`) until it has
    // dealt with everything handed over so far, not only taken it.
    void processed() {
        std::lock_guard lock(mu_);
        ++processed_;
        processedCv_.notify_all();
    }

    // Waits until every item taken so far has been marked processed, or the
    // queue is closed.
    void waitProcessed() {
        std::unique_lock lock(mu_);
        processedCv_.wait(lock, [&] { return processed_ >= taken_ || closed_; });
    }

    // Ends the queue: pending and later receives return nothing, senders
    // waiting on an untaken item give up. Closing twice is harmless.
    void close() {
        std::lock_guard lock(mu_);
        closed_ = true;
        receiverCv_.notify_all();
        senderCv_.notify_all();
        processedCv_.notify_all();
    }

    bool closed() const {
        std::lock_guard lock(mu_);
        return closed_;
    }

private:
    mutable std::mutex mu_;
    std::condition_variable senderCv_;
    std::condition_variable receiverCv_;
    std::condition_variable processedCv_;
    std::optional<T> slot_;
    unsigned long long sent_ = 0;
    unsigned long long taken_ = 0;
    unsigned long long processed_ = 0;
    bool closed_ = false;
};

// Closes a queue when it goes out of scope: "on every way out".
template <class T>
class CloseOnExit {
public:
    explicit CloseOnExit(Chan<T>* ch) : ch_(ch) {}
    ~CloseOnExit() {
        if (ch_) ch_->close();
    }
    CloseOnExit(const CloseOnExit&) = delete;
    CloseOnExit& operator=(const CloseOnExit&) = delete;

private:
    Chan<T>* ch_;
};

}  // namespace parvel
