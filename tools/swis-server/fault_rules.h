// Faults injected into SWIS answers for tests: per operation, a status with the error object or
// a body of choice, a delay, a connection closed before or after the request is carried out, or
// a truncated answer, or requests held until several wait at once; starting after k matching
// requests, lasting n of them, and hitting all of them or a seeded fraction.
//
// Thread-safety: all members may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvella::swis {

// What a request does, as fault selectors name it: kind "query", "create", "read", "update",
// "delete" or "other", and the entity it concerns (the query's, the created one's, or the one
// its URI names).
struct OperationKind {
    std::string kind;
    std::string entity;
};

struct FaultRule {
    std::string op = "*";  // "*" or a kind, optionally followed by ":<Entity>"
    int status = 0;        // 0: answer normally (after the delay)
    std::optional<std::string> body;
    std::string contentType = "application/json";
    int delayMs = 0;
    bool drop = false;                 // close the connection instead of carrying the request out
    bool dropAfterProcessing = false;  // carry the request out, then close without an answer
    bool truncate = false;
    std::int64_t after = 0;   // matching requests that pass before the rule applies
    std::int64_t times = -1;  // how many requests it applies to; -1 for all
    // The fraction of matching requests it applies to. Which ones follows from the seed alone:
    // the n-th matching request is hit when a hash of (seed, n) falls below the rate, so the same
    // seed hits the same places in the sequence on every run.
    double rate = 1.0;
    std::uint64_t seed = 0;
    // Holds the requests it applies to until this many wait at once, or until `delayMs` has passed
    // since the first one came; then it lets every request through at once from then on. 0: off.
    int gather = 0;
};

// Where the requests of a gathering rule wait for each other.
class Gathering {
  public:
    Gathering(int count, std::chrono::milliseconds longest) : count_(count), longest_(longest) {}
    // Returns when `count` callers wait at once, when the longest wait since the first caller
    // came has passed, or at once when either happened before.
    void Wait();
    // Lets every waiting caller go, and every later one at once.
    void Open();

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    const int count_;
    const std::chrono::milliseconds longest_;
    int waiting_ = 0;
    bool open_ = false;
    std::optional<std::chrono::steady_clock::time_point> firstCame_;
};

// The combined effect of the rules that apply to one request.
struct FaultEffect {
    int delayMs = 0;
    std::shared_ptr<Gathering> gathering;  // the first applying rule that gathers
    std::optional<FaultRule> answer;  // the first applying rule that changes the answer
};

std::expected<FaultRule, std::string> ParseFaultRule(const nlohmann::json& spec);
bool SelectorMatches(const std::string& selector, const OperationKind& operation);

class FaultRules {
  public:
    void Add(FaultRule rule);
    // Removes every rule; requests held by a gathering rule go on at once.
    void Clear();
    nlohmann::json List() const;
    // Counts the request against every matching rule and returns what the applying ones do.
    FaultEffect Apply(const OperationKind& operation);

  private:
    struct Entry {
        FaultRule rule;
        std::int64_t seen = 0;
        std::int64_t applied = 0;
        std::shared_ptr<Gathering> gathering;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace orvella::swis
