// SPDX-License-Identifier: Apache-2.0 OR MIT
// A sink that hands what is written to another thread, which writes it to
// the real sink, so computing the next group overlaps writing this one.
// At most two buffers wait; a failure of the real sink is rethrown by the
// next write, rewriteAt() or finish().
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "engine.hpp"

namespace zanrs {

class AsyncSink final : public Sink {
public:
    explicit AsyncSink(Sink& out);
    ~AsyncSink() override;
    AsyncSink(const AsyncSink&) = delete;
    AsyncSink& operator=(const AsyncSink&) = delete;

    void write(const std::uint8_t* data, std::size_t size) override;
    bool canRewrite() const override { return out_.canRewrite(); }
    // Waits until everything before it is written.
    void rewriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override;
    // Writes what is left; call before using the real sink again.
    void finish();

private:
    void hand(bool wait);
    void drain();

    static constexpr std::size_t kBuffer = std::size_t{8} << 20;
    Sink& out_;
    std::vector<std::uint8_t> current_;
    std::deque<std::vector<std::uint8_t>> queue_;
    std::vector<std::vector<std::uint8_t>> spare_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool writing_ = false;
    bool stop_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace zanrs
