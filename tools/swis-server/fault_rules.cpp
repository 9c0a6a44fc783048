#include "swis-server/fault_rules.h"

#include "swis-server/swql.h"

namespace orvella::swis {

using nlohmann::json;

std::expected<FaultRule, std::string> ParseFaultRule(const json& spec) {
    if (!spec.is_object()) return std::unexpected("a fault must be a JSON object");
    FaultRule rule;
    try {
        rule.op = spec.value("op", std::string("*"));
        rule.status = spec.value("status", 0);
        if (spec.contains("body") && !spec["body"].is_null()) {
            rule.body =
                spec["body"].is_string() ? spec["body"].get<std::string>() : spec["body"].dump();
        }
        rule.contentType = spec.value("content_type", rule.contentType);
        rule.delayMs = spec.value("delay_ms", 0);
        rule.drop = spec.value("drop", false);
        rule.truncate = spec.value("truncate", false);
        rule.after = spec.value("after", std::int64_t{0});
        rule.times = spec.value("times", std::int64_t{-1});
    } catch (const json::exception& e) {
        return std::unexpected(std::string("a fault member has the wrong type: ") + e.what());
    }
    if (rule.status != 0 && (rule.status < 100 || rule.status > 599))
        return std::unexpected("status must be an HTTP status code");
    if (rule.delayMs < 0 || rule.after < 0)
        return std::unexpected("delay_ms and after must not be negative");
    auto colon = rule.op.find(':');
    std::string kind = rule.op.substr(0, colon);
    bool known = false;
    for (const char* name : {"*", "query", "create", "read", "update", "delete"}) {
        known = known || EqualsIgnoringCase(kind, name);
    }
    if (!known) return std::unexpected("unknown operation selector " + rule.op);
    return rule;
}

bool SelectorMatches(const std::string& selector, const OperationKind& operation) {
    if (selector == "*") return true;
    auto colon = selector.find(':');
    if (!EqualsIgnoringCase(selector.substr(0, colon), operation.kind)) return false;
    return colon == std::string::npos ||
           EqualsIgnoringCase(selector.substr(colon + 1), operation.entity);
}

void FaultRules::Add(FaultRule rule) {
    std::lock_guard lock(mutex_);
    entries_.push_back({std::move(rule)});
}

void FaultRules::Clear() {
    std::lock_guard lock(mutex_);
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
                        {"delay_ms", r.delayMs},
                        {"drop", r.drop},
                        {"truncate", r.truncate},
                        {"after", r.after},
                        {"times", r.times},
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
        bool active = entry.seen > entry.rule.after &&
                      (entry.rule.times < 0 || entry.applied < entry.rule.times);
        if (!active) continue;
        ++entry.applied;
        effect.delayMs += entry.rule.delayMs;
        bool changesAnswer = entry.rule.status != 0 || entry.rule.drop || entry.rule.truncate;
        if (changesAnswer && !effect.answer) effect.answer = entry.rule;
    }
    return effect;
}

}  // namespace orvella::swis
