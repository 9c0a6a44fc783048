// A window shell without a window: queued tasks wait until the test runs them, scripts are
// recorded, and the page's messages are posted by the test.
#pragma once

#include <cstdlib>
#include <deque>
#include <functional>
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
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }

    std::deque<std::function<void()>> tasks;
    std::vector<std::string> scripts;      // evaluated, in order
    std::vector<std::string> pageScripts;  // given to bindImpl
    std::function<bool(const std::string&)> nativeAlert = [](const std::string&) { return false; };

  protected:
    void dispatchImpl(std::function<void()> task) override { tasks.push_back(std::move(task)); }
    void bindImpl(const std::string&, const std::string& pageScript) override {
        pageScripts.push_back(pageScript);
    }
    void evaluateImpl(std::string_view script) override { scripts.emplace_back(script); }
    void runImpl() override { RunQueued(); }
    [[noreturn]] void terminateImpl() override { std::abort(); }
    bool confirmImpl(const std::string& question) override { return nativeAlert(question); }
};

}  // namespace orvella::testing
