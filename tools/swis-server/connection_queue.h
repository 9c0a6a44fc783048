// The server's task queue: cpp-httplib hands it one task per accepted connection, which runs
// the connection's whole keep-alive life. Threads are started on demand up to a maximum, so a
// server that may hold hundreds of connections at once costs little when it holds few.
//
// Thread-safety: Enqueue may be called from any thread; Shutdown once, after the last Enqueue.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace orvella::swis {

class ConnectionQueue : public httplib::TaskQueue {
  public:
    // `onConnectionStart` runs on the worker thread before each connection's task.
    ConnectionQueue(std::size_t maxThreads, std::function<void()> onConnectionStart);
    ~ConnectionQueue() override;

    void enqueue(std::function<void()> task) override;
    void shutdown() override;

  private:
    void work();

    std::size_t maxThreads_;
    std::function<void()> onConnectionStart_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace orvella::swis
