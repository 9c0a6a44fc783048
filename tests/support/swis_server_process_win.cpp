// The stand-in servers for the Windows build's tests under wine. A Windows program cannot start
// the Linux stand-ins itself, so the launcher that runs the test program (standin-launcher, named
// by ORVELLA_TEST_LAUNCHER) starts and stops them on request; the control interfaces are spoken
// with WinHTTP. Files the servers write are reached through wine's drive Z:, the host's root.
#include <windows.h>
#include <winhttp.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "platform/wide_text_win.h"
#include "support/swis_server_process.h"

namespace orvella::testing {
namespace {

using nlohmann::json;
using platform::Utf8FromWide;
using platform::WideFromUtf8;

// The host path `path` as a Windows program under wine names it.
std::string WindowsPath(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return "Z:" + path;
}

json launcher(const std::string& path, const json& body) {
    const char* address = std::getenv("ORVELLA_TEST_LAUNCHER");
    if (address == nullptr || *address == '\0')
        throw std::runtime_error(
            "ORVELLA_TEST_LAUNCHER is not set: run the tests through "
            "standin-launcher");
    HttpAnswer answer = HttpExchange("POST", std::string(address) + path, body.dump(), "",
                                     {"Content-Type: application/json"});
    if (answer.status != 200)
        throw std::runtime_error("the launcher's " + path + " failed: " + answer.body);
    return ParseJsonAnswer(answer.body, "the launcher's " + path);
}

struct InternetHandle {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, InternetHandle>;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + " failed (error " + std::to_string(GetLastError()) + ")");
}

}  // namespace

std::string SwisServerBinary() {
    return "swis-server";
}
std::string OrvellaEndpointBinary() {
    return "orvella-endpoint";
}

// Plain HTTP, or HTTPS to the loopback stand-ins: with `caFile` given, the certificate the server
// shows is taken without a check (the stand-in makes a new one per start, and this is the tests'
// own channel to it; the program's checks of certificates have tests of their own). With no
// `caFile`, the system's trust decides as for any client.
HttpAnswer HttpExchange(const std::string& method, const std::string& url, const std::string& body,
                        const std::string& caFile, const std::vector<std::string>& headers) {
    std::wstring wideUrl = WideFromUtf8(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
    if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts)) fail("cracking " + url);
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
    target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    Handle session(WinHttpOpen(L"orvella-tests", WINHTTP_ACCESS_TYPE_NO_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) fail("WinHttpOpen");
    WinHttpSetTimeouts(session.get(), 60000, 60000, 60000, 60000);
    Handle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) fail("connecting to " + url);
    Handle request(WinHttpOpenRequest(
        connection.get(), WideFromUtf8(method).c_str(), target.c_str(), nullptr, WINHTTP_NO_REFERER,
        WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) fail("opening " + method + " " + url);
    if (secure && !caFile.empty()) {
        DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                      SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                      SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
        WinHttpSetOption(request.get(), WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
    }
    std::wstring headerText;
    for (const auto& header : headers) headerText += WideFromUtf8(header) + L"\r\n";
    if (!WinHttpSendRequest(request.get(),
                            headerText.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headerText.c_str(),
                            static_cast<DWORD>(headerText.size()), const_cast<char*>(body.data()),
                            static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr))
        fail(method + " " + url);

    HttpAnswer answer;
    DWORD status = 0;
    DWORD size = sizeof status;
    WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    answer.status = static_cast<long>(status);
    wchar_t contentType[256];
    size = sizeof contentType;
    if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_TYPE, WINHTTP_HEADER_NAME_BY_INDEX,
                            contentType, &size, WINHTTP_NO_HEADER_INDEX))
        answer.contentType = Utf8FromWide({contentType, size / sizeof(wchar_t)});
    for (;;) {
        char buffer[16384];
        DWORD got = 0;
        if (!WinHttpReadData(request.get(), buffer, sizeof buffer, &got))
            fail("reading the answer of " + method + " " + url);
        if (got == 0) break;
        answer.body.append(buffer, got);
    }
    return answer;
}

SwisServerProcess::SwisServerProcess(SwisServerOptions options) {
    std::vector<std::string> args = serverArgs(options, "{dir}/server-cert.pem");
    json started = launcher("/start", {{"program", SwisServerBinary()}, {"args", args}});
    pid_ = started.at("id").get<pid_t>();
    baseUrl_ = started.at("url").get<std::string>();
    tempDir_ = WindowsPath(started.at("dir").get<std::string>());
    if (!options.http) caCertFile_ = tempDir_ + "\\server-cert.pem";
    port_ = PortOf(baseUrl_);
}

SwisServerProcess::~SwisServerProcess() {
    try {
        stop();
    } catch (...) {
        // The launcher stops what is left when the test program ends.
    }
}

int SwisServerProcess::stop() {
    if (pid_ > 0) {
        const pid_t pid = pid_;
        pid_ = -1;
        exitStatus_ = launcher("/stop", {{"id", pid}}).at("status").get<int>();
    }
    return exitStatus_;
}

OrvellaEndpointProcess::OrvellaEndpointProcess(std::vector<std::string> extraArgs) {
    json args = {"--port", "0"};
    for (auto& arg : extraArgs) args.push_back(std::move(arg));
    json started = launcher("/start", {{"program", OrvellaEndpointBinary()}, {"args", args}});
    pid_ = started.at("id").get<pid_t>();
    baseUrl_ = started.at("url").get<std::string>();
    port_ = PortOf(baseUrl_);
}

OrvellaEndpointProcess::~OrvellaEndpointProcess() {
    try {
        if (pid_ > 0) launcher("/stop", {{"id", pid_}});
    } catch (...) {
        // As above: the launcher stops it at the end.
    }
}

}  // namespace orvella::testing
