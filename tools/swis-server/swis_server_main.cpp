// swis-server: the stand-in SolarWinds Information Service. See README.md for the options.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "swis-server/certificate.h"
#include "swis-server/connection_queue.h"
#include "swis-server/connection_sockets.h"
#include "swis-server/swis_service.h"

namespace {

using namespace orvella::swis;

// The command line's settings; the initial values hold for options not given. Port 0 asks the
// system for a free port, and an empty file name means the option was left out.
struct Options {
    int port = 0;
    int alerts = 0;
    bool http = false;
    bool san = false;
    std::string certFile, keyFile, certOut, stateFile;
    int threads = 1024;
    int keepAliveSeconds = 30;
    bool exitWithParent = false;
    ServiceConfig service;
};

constexpr const char* kUsage =
    "usage: swis-server [--port N] [--alerts N] [--http] [--san] [--cert FILE --key FILE]\n"
    "                   [--cert-out FILE] [--admin USER:PASS] [--readonly USER:PASS]\n"
    "                   [--auth-status 401|403] [--bad-query-status S] [--unknown-uri-status S]\n"
    "                   [--state FILE] [--request-log-limit N] [--threads N]\n"
    "                   [--keep-alive-timeout SECONDS]\n"
    "                   [--exit-with-parent]\n";

// Exits with 2, which tells a wrong command line from failures at run time, which exit with 1.
// Being [[noreturn]], it lets number() end in this call without returning a value.
[[noreturn]] void usageError(const std::string& message) {
    std::cerr << "swis-server: " << message << "\n" << kUsage;
    std::exit(2);
}

// Accepts the text only when std::stoi used all of it: "80x" stops at the "x" and is refused. Text
// without a number and values beyond int throw and reach the same error. A sign is accepted, so
// callers check the range.
int number(const std::string& option, const char* text) {
    try {
        std::size_t used = 0;
        int value = std::stoi(text, &used);
        if (text[used] == '\0') return value;
    } catch (const std::exception&) {
    }
    usageError(option + " needs a number");
}

// Splits at the first colon, so a password may contain colons but a user name may not: "ann:a:b"
// gives the password "a:b".
Account account(const std::string& option, const std::string& text) {
    auto colon = text.find(':');
    if (colon == std::string::npos) usageError(option + " needs USER:PASS");
    return {text.substr(0, colon), text.substr(colon + 1)};
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Steps `i` past the value it returns, so the loop does not take it for an option. It must
        // be called once, and just for options that have a value.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usageError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--port")
            options.port = number(arg, value());
        else if (arg == "--alerts")
            options.alerts = number(arg, value());
        else if (arg == "--http")
            options.http = true;
        else if (arg == "--san")
            options.san = true;
        else if (arg == "--cert")
            options.certFile = value();
        else if (arg == "--key")
            options.keyFile = value();
        else if (arg == "--cert-out")
            options.certOut = value();
        else if (arg == "--admin")
            options.service.admin = account(arg, value());
        else if (arg == "--readonly")
            options.service.reader = account(arg, value());
        else if (arg == "--auth-status")
            options.service.authStatus = number(arg, value());
        else if (arg == "--bad-query-status")
            options.service.badQueryStatus = number(arg, value());
        else if (arg == "--unknown-uri-status")
            options.service.unknownUriStatus = number(arg, value());
        else if (arg == "--state")
            options.stateFile = value();
        else if (arg == "--request-log-limit") {
            // Checked before the cast, since a negative number would turn into a huge unsigned
            // limit.
            int limit = number(arg, value());
            if (limit < 0) usageError("a number is out of range");
            options.service.requestLogLimit = static_cast<std::size_t>(limit);
        } else if (arg == "--threads")
            options.threads = number(arg, value());
        else if (arg == "--keep-alive-timeout")
            options.keepAliveSeconds = number(arg, value());
        else if (arg == "--exit-with-parent")
            options.exitWithParent = true;
        else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else
            usageError("unknown option " + arg);
    }
    // True when exactly one of the two was given.
    if (options.certFile.empty() != options.keyFile.empty())
        usageError("--cert and --key go together");
    // Checked once all options are read, so their order on the command line does not matter.
    if (options.alerts < 0 || options.threads < 1 || options.port < 0 || options.port > 65535)
        usageError("a number is out of range");
    return options;
}

// Raises the listen backlog above cpp-httplib's fixed 5, so that hundreds of clients connecting
// at once are not made to wait for SYN retransmissions.
template <class Base>
class WideBacklogServer : public Base {
  public:
    using Base::Base;
    // On Linux, a second listen() on a listening socket replaces its backlog. The socket exists
    // only once the port is bound, so call this after binding.
    void widenBacklog() { ::listen(this->svr_sock_, 4096); }
};

// Gives a plain or a TLS server and ends the process if no identity can be had. `certificatePem`
// is filled for TLS and left as it was for plain HTTP. Whichever branch runs, the object is a
// WideBacklogServer, which widenBacklog relies on.
std::unique_ptr<httplib::Server> makeServer(const Options& options, std::string& certificatePem) {
    if (options.http) return std::make_unique<WideBacklogServer<httplib::Server>>();
    auto identity = options.certFile.empty() ? MakeSelfSignedIdentity(options.san)
                                             : LoadIdentity(options.certFile, options.keyFile);
    if (!identity) {
        std::cerr << "swis-server: " << identity.error() << "\n";
        std::exit(1);
    }
    // Taken here because `identity` ends with this function, while main still has to write the
    // certificate out.
    certificatePem = CertificatePem(identity->certificate.get());
    return std::make_unique<WideBacklogServer<httplib::SSLServer>>(identity->certificate.get(),
                                                                   identity->key.get());
}

// The casts are unchecked: `http` must be the same choice that makeServer made for this server.
void widenBacklog(httplib::Server& server, bool http) {
    if (http) {
        static_cast<WideBacklogServer<httplib::Server>&>(server).widenBacklog();
    } else {
        static_cast<WideBacklogServer<httplib::SSLServer>&>(server).widenBacklog();
    }
}

// Clients without a bound on parallel requests may open thousands of connections at once.
void raiseOpenFileLimit() {
    rlimit limit{};
    // The soft limit may be raised up to the hard one without privileges. A failure is ignored,
    // and the server goes on with the limit it has.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // A file that could not be opened leaves the stream failed as well, so this result also covers
    // opening.
    return static_cast<bool>(out);
}

void loadState(SwisState& state, const std::string& path) {
    std::ifstream in(path);
    if (!in) return;  // a state file that does not exist yet is made on exit
    // With exceptions turned off, bad JSON comes back as a discarded value, which is tested next.
    auto document = nlohmann::json::parse(in, nullptr, false);
    if (document.is_discarded()) {
        std::cerr << "swis-server: " << path << " is not valid JSON\n";
        std::exit(1);
    }
    if (auto loaded = state.Load(document); !loaded) {
        std::cerr << "swis-server: " << path << ": " << loaded.error().message << "\n";
        std::exit(1);
    }
}

}  // namespace

#if defined(__SANITIZE_THREAD__)
// Finding a connection's socket scans the descriptor table while other threads accept and close
// descriptors, which ThreadSanitizer reports as races on those descriptors. They are harmless: a
// socket is acted on only when its addresses name the connection sought, and the addresses of a
// live connection belong to no other socket.
extern "C" const char* __tsan_default_suppressions() {
    // The name after "race:" must match the scanning function's name; after a rename the reports
    // would return.
    return "race:forEachConnectedSocket\n";
}
#endif

int main(int argc, char** argv) {
    Options options = parseOptions(argc, argv);

    // Signals are taken by one thread with sigwait; every other thread inherits the block.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Has to come before any thread is started. A thread created earlier would leave the signals
    // unblocked, and SIGTERM could then end the process before the state is saved.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);  // writes to connections cut short must not end the server
    raiseOpenFileLimit();
    if (options.exitWithParent) {
        // The parent's death arrives as SIGTERM and so takes the normal way out, with the state
        // saved. It is signalled just for a death after this call; a parent that died earlier
        // shows as parent ID 1, which the next line tests.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() == 1) return 0;
    }

    std::string certificatePem;
    auto server = makeServer(options, certificatePem);
    if (!server->is_valid()) {
        std::cerr << "swis-server: cannot set up the server\n";
        return 1;
    }
    // Written before the listening line is printed, so whoever waits for that line finds the
    // certificate in place.
    if (!options.certOut.empty() && !options.http && !writeFile(options.certOut, certificatePem)) {
        std::cerr << "swis-server: cannot write " << options.certOut << "\n";
        return 1;
    }

    SwisService service(options.service, options.alerts);
    // Loaded before the port is bound, so no request arrives ahead of it. Without a state file on
    // disk, the service keeps the alerts it was built with.
    if (!options.stateFile.empty()) loadState(service.State(), options.stateFile);
    service.Install(*server);
    // cpp-httplib closes a connection after a set number of requests; this bound is high enough to
    // keep busy clients connected.
    server->set_keep_alive_max_count(1000000);
    // Without it, small answers on a kept-alive connection wait for the peer's delayed ACK.
    server->set_tcp_nodelay(true);
    server->set_keep_alive_timeout(options.keepAliveSeconds);
    server->set_default_headers({{"Server", "Microsoft-HTTPAPI/2.0"}});
    ServerCounters& counters = service.Counters();
    // cpp-httplib calls this when it starts listening and then owns the queue. The lambdas hold
    // references, so `options` and `service` must outlive the listening.
    server->new_task_queue = [&options, &counters] {
        return new ConnectionQueue(static_cast<std::size_t>(options.threads),
                                   [&counters] { counters.BeginConnection(); });
    };

    int port = options.port;
    // A free port is chosen for 0 and its number returned, negative on failure. A failed fixed
    // port is set to -1, so one test below covers both cases.
    if (port == 0) {
        port = server->bind_to_any_port("127.0.0.1");
    } else if (!server->bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        std::cerr << "swis-server: cannot listen on 127.0.0.1:" << options.port << "\n";
        return 1;
    }
    widenBacklog(*server, options.http);

    std::atomic<bool> stopping{false};
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        // Set before stop(), so that when the listening ends because of it, main sees the flag and
        // sends no signal of its own.
        stopping = true;
        server->stop();
        // Idle keep-alive connections would hold their threads until they time out.
        ShutDownConnectionsOnPort(port);
    });

    std::printf("swis-server listening on %s://127.0.0.1:%d\n", options.http ? "http" : "https",
                port);
    // Output to a pipe is buffered, and the next call blocks: without the flush, a parent reading
    // the port would wait in vain.
    std::fflush(stdout);
    server->listen_after_bind();
    if (!stopping) kill(getpid(), SIGTERM);  // the server ended on its own: release the stopper
    // The stopper uses `server` and `port`, so it must finish before main goes on to save the
    // state and leave.
    stopper.join();
    if (!options.stateFile.empty() &&
        !writeFile(options.stateFile, service.State().Dump().dump(2) + "\n")) {
        std::cerr << "swis-server: cannot write " << options.stateFile << "\n";
        return 1;
    }
    return 0;
}
