/*
 * Runs two helper servers as child processes and carries out HTTP exchanges through libcurl. Both
 * process classes follow the same order: spawn the program with an output pipe, wait for the URL
 * it reports, then take the port from that URL. HttpExchange uses a fresh curl handle per call and
 * HttpSession keeps one, but both go through performExchange. Failures are thrown, and
 * constructors release what they hold first, because an object whose constructor throws gets no
 * destructor call.
 */
#include "support/swis_server_process.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>

#include <curl/curl.h>

#include "swis-server/child_process.h"

namespace orvella::testing {
namespace {

using nlohmann::json;
using swis::Child;
using swis::SpawnWithOutputPipe;
using swis::StopChild;

// The URL the child reports once it listens; stops the child when none comes.
std::string awaitListening(const Child& child, const std::string& name) {
    // Only the child is stopped here; the pipe remains the caller's to close.
    try {
        return swis::AwaitListening(child.stdoutFd, name);
    } catch (...) {
        StopChild(child.pid);
        throw;
    }
}

// libcurl may deliver an answer in several pieces, hence the append. Returning anything but the
// number of bytes received would abort the transfer.
std::size_t appendTo(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

void ensureCurl() {
    static std::once_flag once;
    // Threads arriving together wait here until the one initialization is done.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string SwisServerBinary() {
    return ORVELLA_BINARY_DIR "/tools/swis-server/swis-server";
}
std::string OrvellaEndpointBinary() {
    return ORVELLA_BINARY_DIR "/tools/swis-server/orvella-endpoint";
}

namespace {

// Sets up `curl` for one exchange; the returned header list must outlive the transfer.
curl_slist* prepareExchange(CURL* curl, const std::string& method, const std::string& url,
                            const std::string& body, const std::string& caFile,
                            const std::vector<std::string>& headers, std::string& answerBody) {
    curl_slist* headerList = nullptr;
    for (const auto& header : headers) headerList = curl_slist_append(headerList, header.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (!body.empty()) {
        // libcurl keeps only the pointer, so `body` must live until the transfer ends. The
        // explicit size lets it contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);  // a handle used before may hold a body
    }
    // Replaces only the method word; whether a body is sent was settled above. "DELETE" with an
    // empty body goes out like a GET under another name.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");  // tests may set proxy variables for others
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    // The real-like certificate names no host, so only the chain is verified.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendTo);
    // Set for each exchange, as a reused handle would otherwise still point at the previous
    // answer's body.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answerBody);
    return headerList;
}

HttpAnswer performExchange(CURL* curl, const std::string& method, const std::string& url,
                           const std::string& body, const std::string& caFile,
                           const std::vector<std::string>& headers) {
    HttpAnswer answer;
    curl_slist* headerList = prepareExchange(curl, method, url, body, caFile, headers, answer.body);
    CURLcode result = curl_easy_perform(curl);
    // The handle may outlive this call, so it must let go of the list before the list is freed.
    // Doing both ahead of the result check frees the list on failure too.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headerList);
    // Only a failed transfer throws; an answer such as 404 or 500 is returned with its status.
    if (result != CURLE_OK)
        throw std::runtime_error(method + " " + url + ": " + curl_easy_strerror(result));
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    char* contentType = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    // The text belongs to the curl handle, so it is copied while the handle is still valid. It is
    // null when the answer had no Content-Type.
    if (contentType) answer.contentType = contentType;
    return answer;
}

}  // namespace

HttpAnswer HttpExchange(const std::string& method, const std::string& url, const std::string& body,
                        const std::string& caFile, const std::vector<std::string>& headers) {
    ensureCurl();
    CURL* curl = curl_easy_init();
    if (!curl) throw std::runtime_error("curl_easy_init failed");
    try {
        HttpAnswer answer = performExchange(curl, method, url, body, caFile, headers);
        curl_easy_cleanup(curl);
        return answer;
    } catch (...) {
        curl_easy_cleanup(curl);
        throw;
    }
}

HttpSession::HttpSession(std::string caFile, std::vector<std::string> headers)
    : caFile_(std::move(caFile)), headers_(std::move(headers)) {
    ensureCurl();
    // Open connections are kept with the handle, so holding on to it is what allows reuse between
    // exchanges.
    curl_ = curl_easy_init();
    if (!curl_) throw std::runtime_error("curl_easy_init failed");
}

HttpSession::~HttpSession() {
    curl_easy_cleanup(static_cast<CURL*>(curl_));
}

HttpAnswer HttpSession::exchange(const std::string& method, const std::string& url,
                                 const std::string& body) {
    auto* curl = static_cast<CURL*>(curl_);
    // curl reports new connections for the latest transfer only, so they are summed: two exchanges
    // over one connection add 1 and then 0. Failed transfers count too, as they may have
    // connected.
    auto count = [&] {
        long opened = 0;
        curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &opened);
        connections_ += opened;
    };
    try {
        HttpAnswer answer = performExchange(curl, method, url, body, caFile_, headers_);
        count();
        return answer;
    } catch (...) {
        count();
        throw;
    }
}

SwisServerProcess::SwisServerProcess(SwisServerOptions options) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array, not a pointer
    // to a literal.
    char dirTemplate[] = "/tmp/swis-server-test-XXXXXX";
    if (!mkdtemp(dirTemplate)) throw std::runtime_error("mkdtemp failed");
    tempDir_ = dirTemplate;
    if (!options.http) caCertFile_ = tempDir_ + "/server-cert.pem";
    std::vector<std::string> args = {SwisServerBinary(), "--exit-with-parent"};
    std::vector<std::string> own = serverArgs(options, caCertFile_);
    args.insert(args.end(), own.begin(), own.end());
    Child child = SpawnWithOutputPipe(args);
    pid_ = child.pid;
    stdoutFd_ = child.stdoutFd;
    try {
        baseUrl_ = awaitListening(child, "swis-server");
    } catch (...) {
        // awaitListening has already stopped the child, which leaves the pipe and the folder to
        // release.
        pid_ = -1;
        close(stdoutFd_);
        std::filesystem::remove_all(tempDir_);
        throw;
    }
    port_ = PortOf(baseUrl_);
}

SwisServerProcess::~SwisServerProcess() {
    // The server is stopped before its folder is removed, so it cannot still be using the files
    // there.
    stop();
    if (stdoutFd_ >= 0) close(stdoutFd_);
    std::error_code ignored;
    std::filesystem::remove_all(tempDir_, ignored);
}

int SwisServerProcess::stop() {
    // Clearing pid_ makes repeated calls harmless: a later one, the destructor's included, signals
    // nothing and returns the stored status.
    if (pid_ > 0) {
        exitStatus_ = StopChild(pid_);
        pid_ = -1;
    }
    return exitStatus_;
}

OrvellaEndpointProcess::OrvellaEndpointProcess(std::vector<std::string> extraArgs) {
    std::vector<std::string> args{OrvellaEndpointBinary(), "--port", "0", "--exit-with-parent"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    Child child = SpawnWithOutputPipe(args);
    pid_ = child.pid;
    stdoutFd_ = child.stdoutFd;
    try {
        baseUrl_ = awaitListening(child, "orvella-endpoint");
    } catch (...) {
        close(stdoutFd_);
        throw;
    }
    // The port is not known before the start, so it comes from the reported URL.
    port_ = PortOf(baseUrl_);
}

OrvellaEndpointProcess::~OrvellaEndpointProcess() {
    StopChild(pid_);
    if (stdoutFd_ >= 0) close(stdoutFd_);
}

}  // namespace orvella::testing
