// A window shell without a window: queued tasks wait until the test runs them, scripts are
// recorded, and the page's messages are posted by the test.
//
// Thread-safety: as the real shell's, Dispatch may be called from any thread (a workflow's tasks
// do); everything else, including running the queued tasks, on the test's own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "window/shell.h"

namespace orvella::testing {

class FakeShell final : public window::Shell {
  public:
    FakeShell() = default;

    // What the page posts to the message handler `name`.
    void Post(const std::string& name, std::string_view message) { ReceiveMessage(name, message); }

    // Runs queued tasks, including those they queue, until none is left, as the event loop would.
    void RunQueued() {
        while (auto task = takeTask(std::chrono::steady_clock::time_point{})) (*task)();
    }

    // Runs queued tasks as the event loop would, waiting for those that other threads queue, until
    // `done` holds. False when it still does not hold after `limit`.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            auto task = takeTask(deadline);
            if (!task) return done();
            (*task)();
        }
        return true;
    }

    // Guarded by `tasksMutex` while other threads may queue.
    std::deque<std::function<void()>> tasks;
    std::mutex tasksMutex;
    std::vector<std::string> scripts;      // evaluated, in order
    std::vector<std::string> pageScripts;  // given to bindImpl
    std::function<bool(const std::string&)> nativeAlert = [](const std::string&) { return false; };

  protected:
    void dispatchImpl(std::function<void()> task) override {
        {
            std::lock_guard lock(tasksMutex);
            tasks.push_back(std::move(task));
        }
        queued_.notify_one();
    }
    void bindImpl(const std::string&, const std::string& pageScript) override {
        pageScripts.push_back(pageScript);
    }
    void evaluateImpl(std::string_view script) override { scripts.emplace_back(script); }
    void runImpl() override { RunQueued(); }
    [[noreturn]] void terminateImpl() override { std::abort(); }
    bool confirmImpl(const std::string& question) override { return nativeAlert(question); }

  private:
    // The next task, waiting for one until `deadline` (not at all for a time in the past).
    std::optional<std::function<void()>> takeTask(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(tasksMutex);
        queued_.wait_until(lock, deadline, [this] { return !tasks.empty(); });
        if (tasks.empty()) return std::nullopt;
        auto task = std::move(tasks.front());
        tasks.pop_front();
        return task;
    }

    std::condition_variable queued_;
};

}  // namespace orvella::testing
