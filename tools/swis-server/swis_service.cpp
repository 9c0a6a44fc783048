#include "swis-server/swis_service.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "swis-server/alert_firing.h"
#include "swis-server/alert_history.h"
#include "swis-server/connection_sockets.h"
#include "swis-server/query_string.h"
#include "swis-server/swis_catalog.h"

namespace orvella::swis {
namespace {

using nlohmann::json;

constexpr const char* kExceptionType =
    "SolarWinds.InformationService.Contract2.InfoServiceFaultContract";

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Headers cpp-httplib adds to a request itself; they never came from the client.
bool isAddedByServer(const std::string& name) {
    for (const char* added : {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"}) {
        if (name == added) return true;
    }
    return false;
}

std::string lowerCase(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 may have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Gathers six bits per character and emits a byte as soon as eight are there; bits left at the end
// are dropped. "YTpi" has the values 24, 19, 41, 34: the first two give "a" with four bits left,
// the third completes ":", and the fourth completes "b".
std::string decodeBase64(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    int bits = 0;
    unsigned buffer = 0;
    for (char c : text) {
        int v = value(c);
        if (v < 0) break;  // "=" padding or the end of the encoded part
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Used bits stay in the buffer above the current byte, so the mask is needed to cut
            // them off.
            out += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    return out;
}

// The body of a request that may carry none: empty text and JSON null both count as none.
bool hasNoBody(const std::string& body) {
    // Surrounding white space is ignored, so a lone newline is no body and " null " counts as
    // null.
    auto first = body.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return true;
    auto last = body.find_last_not_of(" \t\r\n");
    return body.substr(first, last - first + 1) == "null";
}

void writeJson(httplib::Response& response, const json& value, int status = 200) {
    response.status = status;
    response.set_content(value.dump(), "application/json");
}

void controlError(httplib::Response& response, int status, const std::string& message) {
    writeJson(response, {{"error", message}}, status);
}

// Gives nullopt for text that is not JSON, without throwing. A body of "null" is valid and comes
// back as a JSON null, so callers still check the type.
std::optional<json> parseBody(const std::string& body) {
    json value = json::parse(body, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

// Answers with headers that announce the whole of `response`'s body plus more, sends half of
// it and then closes the connection: an answer cut off in the middle.
void truncateAnswer(httplib::Response& response) {
    // The provider runs after the handler has returned, so the body moves into shared storage that
    // the lambda keeps alive.
    auto body = std::make_shared<std::string>(std::move(response.body));
    response.body.clear();
    std::string contentType = response.get_header_value("Content-Type");
    if (contentType.empty()) contentType = "application/json";
    // set_content_provider adds its own Content-Type; the old one would otherwise be sent as a
    // second header.
    response.headers.erase("Content-Type");
    // A body of 100 bytes is announced as 164 and 50 are sent. The extra 64 make even an empty
    // body fall short of its announced length.
    response.set_content_provider(body->size() + 64, contentType,
                                  [body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                      std::size_t half = body->size() / 2;
                                      if (half > 0) sink.write(body->data(), half);
                                      return false;  // cpp-httplib then closes the connection
                                  });
}

void dropConnection(const httplib::Request& request, httplib::Response& response) {
    ShutDownConnectionOf(request);
    response.status = 500;  // written to a connection that is gone
}

// A status with the SWIS error object, or with the rule's own body; nothing is carried out.
void answerFault(const FaultRule& fault, httplib::Response& response) {
    // Reached just for rules with a status other than 0; handleSwis carries out the request for
    // the others.
    if (!fault.body) return WriteSwisError(response, fault.status, "Injected fault");
    response.status = fault.status;
    response.set_content(*fault.body, fault.contentType.c_str());
}

}  // namespace

void WriteSwisError(httplib::Response& response, int status, const std::string& message) {
    response.status = status;
    json error = {{"Message", message},
                  {"ExceptionType", kExceptionType},
                  {"FullException", std::string(kExceptionType) + ": " + message}};
    response.set_content(error.dump(), "application/json");
}

std::string SwisJsonString(const std::string& text) {
    // dump() adds the quotes and escapes but leaves "/" alone, so the loop below cannot double an
    // escape. The text a/b becomes "a\/b", which a JSON reader turns back into a/b.
    std::string quoted = json(text).dump();
    std::string out;
    for (char c : quoted) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

void RequestLog::Record(const httplib::Request& request) {
    json headers = json::object();
    for (const auto& [name, value] : request.headers) {
        if (isAddedByServer(name)) continue;
        // Header names ignore case, so one spelling is used as the key. Repeated headers are
        // joined in order: "Accept: a" and "accept: b" are listed as "a, b".
        std::string key = lowerCase(name);
        if (headers.contains(key)) {
            headers[key] = headers[key].get<std::string>() + ", " + value;
        } else {
            headers[key] = value;
        }
    }
    json entry = {{"method", request.method},
                  {"target", request.target},
                  {"headers", std::move(headers)},
                  {"body", request.body}};
    // The entry is built before the lock is taken, so parallel requests wait just for the append.
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    // A limit of 0 keeps all entries. Each call adds one entry, so removing the oldest one is
    // enough to stay within the limit.
    if (limit_ > 0 && entries_.size() > limit_) entries_.pop_front();
}

json RequestLog::List() const {
    std::lock_guard lock(mutex_);
    // Copied under the lock, so the caller can write the list out while new requests are being
    // recorded.
    json list = json::array();
    for (const auto& entry : entries_) list.push_back(entry);
    return list;
}

void RequestLog::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

// One SWIS request taken apart.
struct SwisService::Call {
    // The kind is "other" until classify recognises the request; the entity stays empty when the
    // query or URI cannot be parsed.
    OperationKind operation;
    std::string rest;  // the path after the base path
    // Set when a query was parsed; for a query that was not, queryError holds the reason.
    std::optional<SwqlQuery> query;
    std::string queryError;
    // Stays an empty object when the request has no parameters or gives something other than an
    // object.
    json parameters = json::object();
};

SwisService::SwisService(ServiceConfig config, int alerts)
    : config_(std::move(config)), state_(alerts), log_(config_.requestLogLimit) {}

void SwisService::Install(httplib::Server& server) {
    server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        route(request, response);
    });
    // Bodies are read through a content reader: cpp-httplib would otherwise refuse a body sent
    // as form data (curl's default type) beyond 8 KB with 413, and parse it as parameters.
    auto withBody = [this](const httplib::Request& request, httplib::Response& response,
                           const httplib::ContentReader& reader) {
        // The request is const and arrives without its body, so a copy takes up the pieces as they
        // are read. Returning true asks for the next piece.
        httplib::Request withContent = request;
        reader([&](const char* data, std::size_t length) {
            withContent.body.append(data, length);
            return true;
        });
        route(withContent, response);
    };
    server.Post(".*", withBody);
    server.Put(".*", withBody);
    server.Delete(".*", withBody);
    server.Patch(".*", withBody);
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
            std::string what = "internal error";
            try {
                // Rethrowing is the way to reach the exception's message. A null pointer or an
                // exception of another type keeps the general text.
                if (error) std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            WriteSwisError(response, 500, what);
        });
}

void SwisService::route(const httplib::Request& request, httplib::Response& response) {
    // rfind with position 0 tests just the start of the path. This prefix must match in case,
    // unlike the SWIS base path.
    if (request.path.rfind("/_control/", 0) == 0) {
        handleControl(request, response);
    } else {
        handleSwis(request, response);
    }
}

// Takes the request apart without answering it or touching the state. Problems with a query are
// kept in queryError, so perform can check the account first: wrong credentials are reported
// before a bad query.
SwisService::Call SwisService::classify(const httplib::Request& request) const {
    Call call;
    call.operation.kind = "other";
    // A base URL given with a trailing "/" yields "//SolarWinds/..."; accept it like the rest.
    std::string_view path = request.path;
    // A target in absolute form ("https://host:port/SolarWinds/..."), which HTTP/1.1 servers must
    // accept and some clients send even through a proxy's tunnel, names the same path.
    for (std::string_view scheme : {"http://", "https://"}) {
        if (startsWithIgnoringCase(path, scheme)) {
            // The search starts behind the scheme, whose own slashes would otherwise be found. A
            // target with a host but no path counts as "/".
            std::size_t slash = path.find('/', scheme.size());
            path = slash == std::string_view::npos ? std::string_view("/") : path.substr(slash);
        }
    }
    while (path.size() > 1 && path[0] == '/' && path[1] == '/') path.remove_prefix(1);
    if (!startsWithIgnoringCase(path, kSwisBasePath)) return call;
    // Copied, because `path` is merely a view into the request.
    call.rest = std::string(path.substr(kSwisBasePath.size()));
    const std::string& method = request.method;
    if (EqualsIgnoringCase(call.rest, "Query")) {
        // Set before the query text is examined, so the fault rules see a query even when it
        // cannot be parsed.
        call.operation.kind = "query";
        std::string text;
        if (method == "GET") {
            auto parameter = QueryParameter(request.target, "query");
            if (!parameter) {
                call.queryError = "The query parameter is missing";
                return call;
            }
            text = *parameter;
        } else {
            auto body = parseBody(request.body);
            // The order matters: operator[] throws on a JSON value that is not an object, and
            // contains() makes sure the member exists.
            if (!body || !body->is_object() || !body->contains("query") ||
                !(*body)["query"].is_string()) {
                call.queryError =
                    "The body of a query must be {\"query\": ..., \"parameters\": ...}";
                return call;
            }
            text = (*body)["query"].get<std::string>();
            if (body->contains("parameters") && (*body)["parameters"].is_object())
                call.parameters = (*body)["parameters"];
        }
        auto parsed = ParseSwql(text);
        if (parsed) {
            // The entity is copied before the next line moves the parsed query away.
            call.operation.entity = parsed->entity;
            call.query = std::move(*parsed);
        } else {
            call.queryError = "Cannot parse the query: " + parsed.error();
        }
    } else if (startsWithIgnoringCase(call.rest, "Create/")) {
        call.operation.kind = "create";
        // 7 is the length of "Create/": "Create/Orion.Actions" leaves "Orion.Actions".
        call.operation.entity = call.rest.substr(7);
    } else if (startsWithIgnoringCase(call.rest, "swis://")) {
        // `rest` is the whole URI here. PUT and PATCH end up as "other", which perform refuses. A
        // URI that cannot be parsed keeps its kind, and the state reports the failure later.
        call.operation.kind = method == "GET"      ? "read"
                              : method == "POST"   ? "update"
                              : method == "DELETE" ? "delete"
                                                   : "other";
        if (auto uri = ParseSwisUri(call.rest)) call.operation.entity = uri->entity;
    }
    return call;
}

void SwisService::handleSwis(const httplib::Request& request, httplib::Response& response) {
    // Logged before any fault applies, so requests that are dropped or refused are listed too.
    log_.Record(request);
    // Lives until the handler returns, so the waiting and delays below fall within its span.
    InFlightRequest inFlight(counters_);
    Call call = classify(request);
    FaultEffect effect = faults_.Apply(call.operation);
    // Waiting and delay come before the answer is chosen, so they also affect requests that are
    // then carried out normally.
    if (effect.gathering) effect.gathering->Wait();
    if (effect.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(effect.delayMs));
    const std::optional<FaultRule>& fault = effect.answer;
    if (fault && fault->drop) return dropConnection(request, response);
    // Status 0 means that the rule has no answer of its own: the request is carried out, and
    // dropping or truncating may still follow.
    if (fault && fault->status != 0) {
        answerFault(*fault, response);
    } else {
        perform(call, request, response);
    }
    // Carried out, but no answer leaves: a client that re-sends when a connection closes before
    // any answer takes this for a request never received.
    if (fault && fault->dropAfterProcessing) return dropConnection(request, response);
    // cpp-httplib would read a body after GET as the next request; end the connection instead.
    if (request.method == "GET" && request.get_header_value<std::uint64_t>("Content-Length") > 0)
        response.set_header("Connection", "close");
    // Must come last, because it takes over the finished body, whether that came from perform or
    // from the rule.
    if (fault && fault->truncate) truncateAnswer(response);
}

bool SwisService::authorize(const Call& call, const httplib::Request& request,
                            httplib::Response& response) {
    // False means that the error answer is already written and the caller must stop. A missing
    // header leaves the credentials empty, which matches neither account because the colon is
    // absent.
    std::string header = request.get_header_value("Authorization");
    std::string credentials;
    if (startsWithIgnoringCase(header, "Basic ")) credentials = decodeBase64(header.substr(6));
    // Only the first colon separates, as in the command line's accounts: "ann:a:b" is user "ann"
    // with password "a:b". Without a colon the whole text becomes the user, and the tests below
    // refuse it.
    auto colon = credentials.find(':');
    std::string user = credentials.substr(0, colon);
    std::string password = colon == std::string::npos ? "" : credentials.substr(colon + 1);
    bool isAdmin = colon != std::string::npos && user == config_.admin.user &&
                   password == config_.admin.password;
    bool isReader = colon != std::string::npos && user == config_.reader.user &&
                    password == config_.reader.password;
    if (!isAdmin && !isReader) {
        WriteSwisError(response, config_.authStatus,
                       "Access denied: the user name or password is incorrect.");
        // HTTP requires a 401 to name the scheme to log in with; other configured statuses go
        // without it.
        if (config_.authStatus == 401) response.set_header("WWW-Authenticate", "Basic");
        return false;
    }
    const std::string& kind = call.operation.kind;
    bool changes = kind == "create" || kind == "update" || kind == "delete";
    // The reader may query and read. Its refused changes answer 403 whatever authStatus says,
    // since the login itself was right.
    if (changes && !isAdmin) {
        WriteSwisError(response, 403,
                       "Access to " +
                           (call.operation.entity.empty() ? std::string("the entity")
                                                          : call.operation.entity) +
                           " denied: the account " + user + " may not change it.");
        return false;
    }
    return true;
}

void SwisService::perform(const Call& call, const httplib::Request& request,
                          httplib::Response& response) {
    const std::string& kind = call.operation.kind;
    // Answered before the account is checked, so unsupported requests get the same error with or
    // without credentials.
    if (kind == "other") {
        // `rest` is empty when the base path did not match or nothing follows it, which gives 404.
        // Text after the base path with an unknown operation or method gives 400.
        if (call.rest.empty() && !startsWithIgnoringCase(request.path, "/SolarWinds")) {
            WriteSwisError(response, 404, "No such path: " + request.path);
        } else {
            WriteSwisError(response, call.rest.empty() ? 404 : 400,
                           "Operation " + request.method + " " + call.rest + " is not supported");
        }
        return;
    }
    if (!authorize(call, request, response)) return;
    if (kind == "query") return answerQuery(call, response);
    if (kind == "create") return answerCreate(call, request, response);
    if (kind == "read") {
        auto entity = state_.Read(call.rest);
        if (!entity) return answerFailure(entity.error(), response);
        return writeJson(response, *entity);
    }
    if (kind == "delete") {
        auto deleted = state_.Delete(call.rest);
        if (!deleted) return answerFailure(deleted.error(), response);
        response.status = 200;
        return;
    }
    // Just "update" is left at this point. The body is parsed after the account check, so bad JSON
    // from a refused account is reported as refused.
    auto body = parseBody(request.body);
    if (!body) return WriteSwisError(response, 400, "The request body is not valid JSON");
    auto updated = state_.Update(call.rest, *body);
    if (!updated) return answerFailure(updated.error(), response);
    response.status = 200;
}

void SwisService::answerQuery(const Call& call, httplib::Response& response) {
    // The reason was stored by classify and is reported here, now that the account is known to be
    // right.
    if (!call.query) return WriteSwisError(response, config_.badQueryStatus, call.queryError);
    auto results = state_.Query(*call.query, call.parameters);
    if (!results) return answerFailure(results.error(), response);
    writeJson(response, *results);
}

void SwisService::answerCreate(const Call& call, const httplib::Request& request,
                               httplib::Response& response) {
    auto body = parseBody(request.body);
    if (!body) return WriteSwisError(response, 400, "The request body is not valid JSON");
    auto uri = state_.Create(call.operation.entity, *body);
    if (!uri) return answerFailure(uri.error(), response);
    response.status = 200;
    // The answer is the new URI as a bare JSON string with its slashes escaped, hence not through
    // writeJson.
    response.set_content(SwisJsonString(*uri), "application/json; charset=utf-8");
}

void SwisService::answerFailure(const Failure& failure, httplib::Response& response) const {
    int status = 400;
    // There is no default label, so a compiler can warn about a FailureKind added later without a
    // status.
    switch (failure.kind) {
        case FailureKind::BadQuery:
            status = config_.badQueryStatus;
            break;
        case FailureKind::UnknownUri:
            status = config_.unknownUriStatus;
            break;
        case FailureKind::UnknownEntity:
        case FailureKind::BadRequest:
            status = 400;
            break;
    }
    WriteSwisError(response, status, failure.message);
}

void SwisService::handleControl(const httplib::Request& request, httplib::Response& response) {
    const std::string name = request.path.substr(std::string_view("/_control/").size());
    const std::string& method = request.method;
    // Called just by operations that take an optional body: no body reads as an empty object, and
    // bad JSON as nullopt.
    auto body = [&]() {
        return hasNoBody(request.body) ? std::optional<json>(json::object())
                                       : parseBody(request.body);
    };
    if (name == "state" && method == "GET") return writeJson(response, state_.Dump());
    if (name == "state" && method == "PUT") {
        auto document = body();
        if (!document) return controlError(response, 400, "the body is not valid JSON");
        auto loaded = state_.Load(*document);
        if (!loaded) return controlError(response, 400, loaded.error().message);
        return writeJson(response, json::object());
    }
    if (name == "reset" && method == "POST") {
        auto document = body();
        if (!document || !document->is_object())
            return controlError(response, 400, "expected {\"alerts\": N}");
        // A missing member counts as 0, so a reset without a body leaves no seeded alerts.
        const json& alerts = document->value("alerts", json(0));
        if (!alerts.is_number_integer() || alerts.get<int>() < 0)
            return controlError(response, 400, "alerts must be a number of alert definitions");
        state_.Reset(alerts.get<int>());
        return writeJson(response, json::object());
    }
    if (name == "requests" && method == "GET") return writeJson(response, log_.List());
    if (name == "requests" && method == "DELETE") {
        log_.Clear();
        return writeJson(response, json::object());
    }
    if (name == "faults" && method == "GET") return writeJson(response, faults_.List());
    if (name == "faults" && method == "POST") {
        auto document = body();
        if (!document) return controlError(response, 400, "the body is not valid JSON");
        // Parsed in full before it is added, so a bad rule leaves the list as it was.
        auto rule = ParseFaultRule(*document);
        if (!rule) return controlError(response, 400, rule.error());
        faults_.Add(std::move(*rule));
        return writeJson(response, json::object());
    }
    if (name == "faults" && method == "DELETE") {
        faults_.Clear();
        return writeJson(response, json::object());
    }
    if (name == "counters" && method == "GET") return writeJson(response, counters_.Snapshot());
    if (name == "counters" && method == "DELETE") {
        counters_.Reset();
        return writeJson(response, json::object());
    }
    if (name == "fire" && method == "POST") return fire(request, response);
    if (name == "history" && method == "POST") return addHistory(request, response);
    if (name == "history" && method == "DELETE") {
        state_.ClearHistory();
        return writeJson(response, json::object());
    }
    // Reached for unknown names and for known names with another method, so both answer 404.
    controlError(response, 404, "no control operation " + method + " " + request.path);
}

void SwisService::addHistory(const httplib::Request& request, httplib::Response& response) {
    // A body is required here: empty text does not parse and gives 400, unlike in operations where
    // it may be left out.
    auto document = parseBody(request.body);
    if (!document) return controlError(response, 400, "the body is not valid JSON");
    auto events = HistoryFromJson(*document, ServerNow());
    if (!events) return controlError(response, 400, events.error().message);
    // Counted before the events are moved away below.
    std::size_t added = events->size();
    state_.RecordHistory(std::move(*events));
    writeJson(response, {{"added", added}});
}

void SwisService::fire(const httplib::Request& request, httplib::Response& response) {
    auto document = parseBody(request.body);
    // The object test must come first, since operator[] throws on other types. A missing alert_id
    // is inserted as null, which is no integer and so is refused too.
    if (!document || !document->is_object() || !(*document)["alert_id"].is_number_integer())
        return controlError(response, 400, "expected {\"alert_id\": N, \"category\": ...}");
    std::string category = document->value("category", std::string("Trigger"));
    if (!EqualsIgnoringCase(category, "Trigger") && !EqualsIgnoringCase(category, "Reset"))
        return controlError(response, 400, "category must be Trigger or Reset");
    auto alert = state_.Alert((*document)["alert_id"].get<std::int64_t>());
    if (!alert) return controlError(response, 404, "no alert definition with that AlertID");
    auto deliveries = FireAlert(state_, *alert, category);
    // Each action run leaves its row in the alert history, as the server records it.
    std::vector<HistoryEvent> events;
    for (const auto& delivery : deliveries)
        events.push_back(DeliveryEvent(delivery, *alert, ServerNow()));
    // Recorded in one call after all actions have run. The deliveries themselves are kept, as the
    // answer still lists them.
    state_.RecordHistory(std::move(events));
    writeJson(response, {{"delivered", DeliveriesToJson(deliveries)}});
}

}  // namespace orvella::swis
