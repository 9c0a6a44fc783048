/*
 * Turns JSON fault descriptions into rules and decides for each request which of them take effect.
 * ParseFaultRule checks a description before a rule exists; Add stores the rule with its counters
 * and, if it gathers, a shared Gathering. Apply walks the rules in the order they were added and
 * only returns the combined effect, so no waiting happens under the rules' lock. A Gathering has
 * its own mutex, which lets Clear release requests that are still held in Wait.
 */
#include "swis-server/fault_rules.h"

#include "swis-server/swql.h"

namespace orvella::swis {
namespace {

using nlohmann::json;

// A draw in [0, 1) for the n-th matching request of a rule (splitmix64 of seed and n).
double draw(std::uint64_t seed, std::int64_t n) {
    // Unsigned arithmetic wraps around by definition, so any seed and count give the same result
    // on every platform.
    std::uint64_t x = seed + static_cast<std::uint64_t>(n) * 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    // The top 53 bits fit a double exactly; scaled by 2^-53, the largest gives 1 - 2^-53, so the
    // result never reaches 1.
    return static_cast<double>(x >> 11) * 0x1.0p-53;
}

// The comparison is strict and a draw can be 0, so a rate of 0 hits nothing; a rate of 1 skips the
// draw.
bool hits(const FaultRule& rule, std::int64_t n) {
    return rule.rate >= 1.0 || draw(rule.seed, n) < rule.rate;
}

// A rule that only delays or gathers gives false here, so it leaves the answer open to a later
// rule in Apply.
bool changesAnswer(const FaultRule& rule) {
    return rule.status != 0 || rule.drop || rule.dropAfterProcessing || rule.truncate;
}

// Reads the members; a member of the wrong type throws json::exception.
FaultRule readMembers(const json& spec) {
    FaultRule rule;
    rule.op = spec.value("op", std::string("*"));
    rule.status = spec.value("status", 0);
    // A null body counts as absent. A string is taken as it is, while other JSON is serialized:
    // {"a":1} becomes the text {"a":1}.
    if (spec.contains("body") && !spec["body"].is_null())
        rule.body =
            spec["body"].is_string() ? spec["body"].get<std::string>() : spec["body"].dump();
    rule.contentType = spec.value("content_type", rule.contentType);
    rule.delayMs = spec.value("delay_ms", 0);
    rule.drop = spec.value("drop", false);
    rule.dropAfterProcessing = spec.value("drop_after_processing", false);
    rule.truncate = spec.value("truncate", false);
    rule.after = spec.value("after", std::int64_t{0});
    rule.times = spec.value("times", std::int64_t{-1});
    rule.rate = spec.value("rate", 1.0);
    rule.seed = spec.value("seed", std::uint64_t{0});
    rule.gather = spec.value("gather", 0);
    return rule;
}

// What nlohmann's conversions would let through: a rate given as text, a negative seed.
std::optional<std::string> wrongType(const json& spec) {
    if (spec.contains("rate") && !spec["rate"].is_number()) return "rate must be a number";
    if (spec.contains("seed") && !spec["seed"].is_number_unsigned())
        return "seed must be a whole number of at least 0";
    return std::nullopt;
}

std::optional<std::string> invalidValue(const FaultRule& rule) {
    if (rule.status != 0 && (rule.status < 100 || rule.status > 599))
        return "status must be an HTTP status code";
    if (rule.delayMs < 0 || rule.after < 0 || rule.gather < 0)
        return "delay_ms, after and gather must not be negative";
    if (rule.gather > 0 && rule.delayMs == 0)
        return "gather needs delay_ms, the longest a request waits for the others";
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(rule.rate >= 0.0 && rule.rate <= 1.0)) return "rate must lie between 0 and 1";
    if (rule.dropAfterProcessing && (rule.drop || rule.truncate || rule.status != 0))
        return "drop_after_processing goes with none of status, drop and truncate";
    return std::nullopt;
}

bool knownSelector(const std::string& op) {
    // Without a colon, find gives npos and substr takes the whole text. Only the part before the
    // colon is checked; an entity name is accepted as given.
    std::string kind = op.substr(0, op.find(':'));
    for (const char* name : {"*", "query", "create", "read", "update", "delete"}) {
        if (EqualsIgnoringCase(kind, name)) return true;
    }
    return false;
}

}  // namespace

std::expected<FaultRule, std::string> ParseFaultRule(const json& spec) {
    if (!spec.is_object()) return std::unexpected("a fault must be a JSON object");
    // Must come before readMembers, whose conversions would accept these values silently.
    if (auto wrong = wrongType(spec)) return std::unexpected(*wrong);
    FaultRule rule;
    try {
        rule = readMembers(spec);
    } catch (const json::exception& e) {
        return std::unexpected(std::string("a fault member has the wrong type: ") + e.what());
    }
    if (auto invalid = invalidValue(rule)) return std::unexpected(*invalid);
    if (!knownSelector(rule.op)) return std::unexpected("unknown operation selector " + rule.op);
    return rule;
}

bool SelectorMatches(const std::string& selector, const OperationKind& operation) {
    if (selector == "*") return true;
    auto colon = selector.find(':');
    // "query:Orion.Nodes" compares "query" with the kind and "Orion.Nodes" with the entity; plain
    // "query" matches that kind for any entity.
    if (!EqualsIgnoringCase(selector.substr(0, colon), operation.kind)) return false;
    return colon == std::string::npos ||
           EqualsIgnoringCase(selector.substr(colon + 1), operation.entity);
}

void Gathering::Wait() {
    std::unique_lock lock(mutex_);
    if (open_) return;
    // The first caller fixes the deadline for all. With a longest wait of 500 ms, a caller
    // arriving 300 ms after the first waits at most 200 ms.
    if (!firstCame_) firstCame_ = std::chrono::steady_clock::now();
    if (++waiting_ >= count_) {
        open_ = true;
        opened_.notify_all();
        return;
    }
    // The predicate guards against spurious wakeups. Whether the count or the deadline ended the
    // wait makes no difference: the gathering is open afterwards and stays open, so `waiting_`
    // need not be counted down.
    opened_.wait_until(lock, *firstCame_ + longest_, [this] { return open_; });
    open_ = true;
    opened_.notify_all();
}

void Gathering::Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
}

void FaultRules::Add(FaultRule rule) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<Gathering> gathering;
    if (rule.gather > 0)
        gathering =
            std::make_shared<Gathering>(rule.gather, std::chrono::milliseconds(rule.delayMs));
    // The gathering is built before this line because it reads the rule, which is moved from here.
    entries_.push_back({std::move(rule), 0, 0, std::move(gathering)});
}

void FaultRules::Clear() {
    std::lock_guard lock(mutex_);
    // Waiting requests are released before the entries go. Each effect handed out shares ownership
    // of its Gathering, so that object outlives the erased entry.
    for (auto& entry : entries_) {
        if (entry.gathering) entry.gathering->Open();
    }
    entries_.clear();
}

json FaultRules::List() const {
    std::lock_guard lock(mutex_);
    json list = json::array();
    for (const auto& entry : entries_) {
        const auto& r = entry.rule;
        list.push_back({{"op", r.op},
                        {"status", r.status},
                        {"body", r.body ? json(*r.body) : json(nullptr)},
                        {"content_type", r.contentType},
                        {"delay_ms", r.delayMs},
                        {"drop", r.drop},
                        {"drop_after_processing", r.dropAfterProcessing},
                        {"truncate", r.truncate},
                        {"after", r.after},
                        {"times", r.times},
                        {"rate", r.rate},
                        {"seed", r.seed},
                        {"gather", r.gather},
                        {"seen", entry.seen},
                        {"applied", entry.applied}});
    }
    return list;
}

FaultEffect FaultRules::Apply(const OperationKind& operation) {
    std::lock_guard lock(mutex_);
    FaultEffect effect;
    for (auto& entry : entries_) {
        if (!SelectorMatches(entry.rule.op, operation)) continue;
        ++entry.seen;
        // `seen` already includes this request: with after 2, times 3 and rate 1, requests 3, 4
        // and 5 are hit. At a lower rate, `times` limits the hits, not the requests drawn for. The
        // draw uses `seen`, so changing `after` does not shift which places in the sequence are
        // hit.
        bool active = entry.seen > entry.rule.after &&
                      (entry.rule.times < 0 || entry.applied < entry.rule.times) &&
                      hits(entry.rule, entry.seen);
        if (!active) continue;
        ++entry.applied;
        // A gathering rule's delay_ms is its longest wait, not a delay of its own.
        if (!entry.gathering) {
            effect.delayMs += entry.rule.delayMs;
        } else if (!effect.gathering) {
            effect.gathering = entry.gathering;
        }
        // Delays of several rules add up, but the first answer wins; a later rule's `applied` has
        // still gone up.
        if (changesAnswer(entry.rule) && !effect.answer) effect.answer = entry.rule;
    }
    return effect;
}

}  // namespace orvella::swis
