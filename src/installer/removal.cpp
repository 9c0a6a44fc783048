// Deleting what an install found twice. Two runs may delete the same row at once: the second
// deletion then fails because the row is gone, which is what it wanted.
#include <algorithm>
#include <mutex>

#include "installer/removal.h"
#include "installer/task_group.h"
#include "logging/log.h"

namespace orvella::installer {
namespace {

// The deletions that failed, with the first failure.
struct FailedDeletions {
    // Deletions on a runner may fail at the same moment, so Add takes this lock; deleteEach reads
    // the fields without it, once every deletion has ended.
    std::mutex mutex;
    std::vector<std::string> uris;
    std::optional<Error> first;

    void Add(const std::string& uri, const Error& error) {
        std::lock_guard lock(mutex);
        uris.push_back(uri);
        if (!first) first = error;
    }
};

bool listed(const std::vector<std::string>& uris, const std::string& uri) {
    return std::find(uris.begin(), uris.end(), uri) != uris.end();
}

}  // namespace

Result<std::size_t> deleteEach(const solarwinds::SolarWindsClient& client,
                               const std::vector<std::string>& uris,
                               const std::function<Result<std::vector<std::string>>()>& listNow,
                               TaskRunner* runner) {
    FailedDeletions failed;
    std::atomic<std::size_t> deleted{0};
    auto deleteOne = [&client, &failed, &deleted](const std::string& uri) {
        if (auto done = client.DeleteResource(uri); done) {
            ++deleted;
        } else {
            failed.Add(uri, done.error());
        }
    };
    if (runner == nullptr) {
        for (const auto& uri : uris) deleteOne(uri);
    } else {
        TaskGroup group(uris.size());
        // The tasks hold references to this call's locals and to the strings in `uris`, so the
        // function must not go on before Wait returns.
        for (const auto& uri : uris) {
            runner->Post([&group, &deleteOne, &uri] {
                TaskExit exit(group);
                deleteOne(uri);
            });
        }
        group.Wait();
    }
    if (failed.uris.empty()) return deleted.load();

    // Asked for only after a failure: with 5 URIs of which 2 failed and both are gone from the new
    // list, the result is 3, not 5.
    auto remaining = listNow();
    if (!remaining) return std::unexpected(*failed.first);
    // One failed URI that is still listed fails the whole call, though the rows already deleted
    // stay deleted.
    for (const auto& uri : failed.uris) {
        if (listed(*remaining, uri)) return std::unexpected(*failed.first);
    }
    logging::Debugf("%d deletions found their row already gone", failed.uris.size());
    return deleted.load();
}

Status removeActions(const WorkflowRun& run, std::string_view title,
                     const std::vector<FoundAction>& actions) {
    std::vector<std::string> uris;
    for (const auto& action : actions) uris.push_back(action.uri);
    // Looks the title up afresh instead of asking for the known URIs, so a deleted action is
    // simply absent from the list.
    auto listNow = [&run, title]() -> Result<std::vector<std::string>> {
        auto found = findActions(run.client, title);
        if (!found) return std::unexpected(found.error());
        std::vector<std::string> now;
        for (const auto& action : *found) now.push_back(action.uri);
        return now;
    };
    auto deleted = deleteEach(run.client, uris, listNow);
    if (!deleted) return std::unexpected(deleted.error());
    // Actions that another run deleted are not in this count, which may therefore be lower than
    // the number passed in.
    run.tally.actionsRemoved += *deleted;
    return {};
}

}  // namespace orvella::installer
