// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "async_sink.hpp"

#include <cstring>

namespace zanrs {

AsyncSink::AsyncSink(Sink& out) : out_(out) {
    current_.reserve(kBuffer);
    thread_ = std::thread([this] { drain(); });
}

AsyncSink::~AsyncSink() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void AsyncSink::drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping with nothing left
        std::vector<std::uint8_t> buffer = std::move(queue_.front());
        queue_.pop_front();
        writing_ = true;
        lock.unlock();
        std::exception_ptr error;
        if (!error_) {
            try {
                out_.write(buffer.data(), buffer.size());
            } catch (...) {
                error = std::current_exception();
            }
        }
        buffer.clear();
        lock.lock();
        if (error && !error_) error_ = error;
        spare_.push_back(std::move(buffer));
        writing_ = false;
        changed_.notify_all();
    }
}

void AsyncSink::hand(bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (error_) std::rethrow_exception(error_);
    if (!current_.empty()) {
        changed_.wait(lock, [&] { return queue_.size() < 2 || error_; });
        queue_.push_back(std::move(current_));
        current_ = std::vector<std::uint8_t>();
        if (!spare_.empty()) {
            current_ = std::move(spare_.back());
            spare_.pop_back();
        }
        current_.reserve(kBuffer);
        changed_.notify_all();
    }
    if (wait) changed_.wait(lock, [&] { return (queue_.empty() && !writing_) || error_; });
    if (error_) std::rethrow_exception(error_);
}

void AsyncSink::write(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const std::size_t room = kBuffer - current_.size();
        const std::size_t take = size < room ? size : room;
        current_.insert(current_.end(), data, data + take);
        data += take;
        size -= take;
        if (current_.size() == kBuffer) hand(false);
    }
}

void AsyncSink::rewriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    hand(true);
    out_.rewriteAt(offset, data, size);
}

void AsyncSink::finish() { hand(true); }

}  // namespace zanrs
