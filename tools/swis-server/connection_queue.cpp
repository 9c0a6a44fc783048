/*
 * Runs queued connection tasks on worker threads that are created as needed and kept until
 * shutdown. The mutex guards the tasks, the idle count and the stop flag; connection tasks run
 * outside it.
 */
#include "swis-server/connection_queue.h"

namespace orvella::swis {

ConnectionQueue::ConnectionQueue(std::size_t maxThreads, std::function<void()> onConnectionStart)
    : maxThreads_(maxThreads == 0 ? 1 : maxThreads),
      onConnectionStart_(std::move(onConnectionStart)) {}

ConnectionQueue::~ConnectionQueue() {
    // Destroying a thread that was not joined would end the program.
    if (!threads_.empty()) shutdown();
}

void ConnectionQueue::enqueue(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    // Tasks beyond the idle threads get a thread of their own while the maximum allows.
    if (tasks_.size() > idle_ && threads_.size() < maxThreads_) {
        threads_.emplace_back([this] { work(); });
    }
    wake_.notify_one();
}

void ConnectionQueue::shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joining happens without the mutex, which workers need to wake up and leave.
    for (auto& thread : threads_) thread.join();
    threads_.clear();
}

void ConnectionQueue::work() {
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            --idle_;
            // The stop flag alone does not end a worker: tasks still queued at shutdown are run
            // first.
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        if (onConnectionStart_) onConnectionStart_();
        task();
    }
}

}  // namespace orvella::swis
