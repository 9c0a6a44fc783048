// Runs posted tasks in the background, on at most `workers` threads at once (created as the work
// needs them), or each on a thread of its own when `workers` is zero. The destructor lets every
// posted task finish, then joins the threads.
//
// Thread-safety: Post may be called from any thread while the runner lives.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvella::installer {

class TaskRunner {
  public:
    explicit TaskRunner(std::size_t workers);
    ~TaskRunner();
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    void Post(std::function<void()> task);

  private:
    void work();
    bool startThread(std::function<void()> body);

    const std::size_t workers_;
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace orvella::installer
