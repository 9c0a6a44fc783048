/*
 * Queues posted tasks for worker threads started on demand, with one mutex guarding the queue, the
 * thread list, the idle count and the stop flag. Post adds work, the worker loop takes it, and
 * destruction joins the threads once the queue is drained.
 */
#include "installer/task_runner.h"

#include <memory>
#include <system_error>

namespace orvella::installer {

TaskRunner::TaskRunner(std::size_t workers) : workers_(workers) {}

TaskRunner::~TaskRunner() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    posted_.notify_all();
    for (auto& thread : threads_) thread.join();
}

bool TaskRunner::startThread(std::function<void()> body) {
    try {
        threads_.emplace_back(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false;  // the system has no thread to spare
    }
}

void TaskRunner::Post(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    if (workers_ == 0) {
        // Starting a thread can fail after the callable was moved into it, so a shared copy stays
        // here to be run.
        auto shared = std::make_shared<std::function<void()>>(std::move(task));
        if (!startThread([shared] { (*shared)(); })) {
            lock.unlock();
            (*shared)();  // run it here rather than lose it
        }
        return;
    }
    queue_.push_back(std::move(task));
    // A notified worker stays counted as idle until it wakes, so the whole queue is compared: with
    // one idle, a second quick post makes 2 > 1 and may start a thread.
    if (queue_.size() <= idle_ || threads_.size() >= workers_) {
        lock.unlock();
        posted_.notify_one();
        return;
    }
    if (!startThread([this] { work(); }) && threads_.empty()) {
        auto orphan = std::move(queue_.back());
        queue_.pop_back();
        lock.unlock();
        orphan();  // no worker will ever take it: run it here
    }
}

void TaskRunner::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        posted_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty()) return;  // stopping, and nothing left to do
        auto task = std::move(queue_.front());
        queue_.pop_front();
        // Unlocked, so that tasks run in parallel and may themselves post.
        lock.unlock();
        task();
        lock.lock();
    }
}

}  // namespace orvella::installer
