// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "pool.hpp"

namespace zanrs {

unsigned processorCount() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

WorkerPool::WorkerPool(unsigned threads) {
    if (threads == 0) threads = processorCount();
    for (unsigned w = 1; w < threads; ++w) workers_.emplace_back([this, w] { work(w); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    start_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void WorkerPool::drain(unsigned worker, const Task& task, std::size_t count) {
    for (;;) {
        const std::size_t i = next_.fetch_add(1);
        if (i >= count) return;
        try {
            task(i, worker);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!error_) error_ = std::current_exception();
            next_.store(count);
        }
    }
}

void WorkerPool::work(unsigned worker) {
    std::uint64_t seen = 0;
    for (;;) {
        const Task* task;
        std::size_t count;
        {
            // The job is taken under the lock, and counted busy, so the job
            // cannot end (and its task go away) while this thread is in it.
            std::unique_lock<std::mutex> lock(mutex_);
            start_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
            task = task_;
            count = count_;
            ++busy_;
        }
        if (task != nullptr) drain(worker, *task, count);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
        }
        done_.notify_all();
    }
}

void WorkerPool::run(std::size_t count, const Task& task) {
    if (count == 0) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = &task;
        count_ = count;
        next_.store(0);
        error_ = nullptr;
        ++generation_;
    }
    start_.notify_all();
    drain(0, task, count);
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return busy_ == 0; });
        error = error_;
        task_ = nullptr;
    }
    if (error) std::rethrow_exception(error);
}

}  // namespace zanrs
