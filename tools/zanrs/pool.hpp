// SPDX-License-Identifier: Apache-2.0 OR MIT
// A fixed set of worker threads that run the tasks of one job at a time;
// the calling thread works too. Tasks are taken in increasing order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zanrs {

class WorkerPool {
public:
    // threads: workers in all, the caller included (0: one per processor).
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned size() const { return static_cast<unsigned>(workers_.size()) + 1; }

    // Runs task(i, worker) for i = 0 .. count - 1 and returns when all are
    // done; worker (0 .. size() - 1) tells which thread runs it. The first
    // exception a task throws is rethrown here once the others have ended.
    using Task = std::function<void(std::size_t, unsigned)>;
    void run(std::size_t count, const Task& task);

private:
    void work(unsigned worker);
    void drain(unsigned worker, const Task& task, std::size_t count);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable start_, done_;
    const Task* task_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::size_t busy_ = 0;
    std::uint64_t generation_ = 0;
    bool stop_ = false;
    std::exception_ptr error_;
};

// Runs f(u) for u = 0 .. count - 1 on the pool, a few hundred units a task.
template <class F>
void forEachUnit(WorkerPool& pool, std::uint64_t count, const F& f) {
    constexpr std::uint64_t per = 256;
    pool.run(static_cast<std::size_t>((count + per - 1) / per), [&](std::size_t t, unsigned) {
        const std::uint64_t end = std::min<std::uint64_t>(count, (t + 1) * per);
        for (std::uint64_t u = t * per; u < end; ++u) f(static_cast<std::size_t>(u));
    });
}


// The number of processors (at least 1).
unsigned processorCount();

}  // namespace zanrs
