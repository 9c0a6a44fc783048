#include "connect_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace orvella::testing {
namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool sendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns writing to a
        // closed peer into an error return; otherwise SIGPIPE could end the whole test process.
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads up to the end of the request head; `rest` gets what came after it.
bool readHead(int fd, std::string& head, std::string& rest) {
    std::string data;
    char buffer[4096];
    // Searches all the data so far, so an end marker split over two reads is found.
    while (data.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return false;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    auto end = data.find("\r\n\r\n") + 4;
    head = data.substr(0, end);
    rest = data.substr(end);
    return true;
}

}  // namespace

ConnectProxy::ConnectProxy() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("proxy cannot listen");
    }
    // The bind asked for port 0, and getsockname has written the port actually given into the
    // address.
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

ConnectProxy::~ConnectProxy() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    {
        std::lock_guard lock(mutex_);
        for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
    }
    // The lock is released before joining because closeSocket() needs it in the threads being
    // joined. The list itself no longer changes, as the accepting thread has ended.
    for (auto& thread : threads_) thread.join();
}

std::vector<std::string> ConnectProxy::requestLines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void ConnectProxy::acceptLoop() {
    while (!stopping_) {
        int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        std::lock_guard lock(mutex_);
        sockets_.push_back(client);
        threads_.emplace_back([this, client] {
            serve(client);
            closeSocket(client);
        });
    }
}

void ConnectProxy::serve(int client) {
    std::string head, rest;
    if (!readHead(client, head, rest)) return;
    std::string line = head.substr(0, head.find("\r\n"));
    {
        std::lock_guard lock(mutex_);
        // Recorded before any answer goes out, so a client that has its answer finds its line
        // here.
        lines_.push_back(line);
    }
    if (!line.starts_with("CONNECT ")) {
        const std::string body = R"({"results":[{"AlertID":4242}]})";
        sendAll(client, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        return;
    }
    // "CONNECT vm:17774 HTTP/1.1" gives the target "vm:17774" and the port 17774; the host is not
    // used.
    std::string target = line.substr(8, line.find(' ', 8) - 8);
    int port = std::stoi(target.substr(target.rfind(':') + 1));
    int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(port);
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        sendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        ::close(upstream);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        sockets_.push_back(upstream);
    }
    // Bytes that arrived together with the head belong to the tunnel and must go upstream first.
    if (sendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n") &&
        (rest.empty() || sendAll(upstream, rest))) {
        tunnel(client, upstream);
    }
    closeSocket(upstream);
}

void ConnectProxy::closeSocket(int fd) {
    std::lock_guard lock(mutex_);
    // Leaves the list before closing: the system may reuse the number, and the destructor would
    // then shut down a stranger's socket.
    std::erase(sockets_, fd);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

void ConnectProxy::tunnel(int client, int upstream) {
    char buffer[16384];
    pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    while (!stopping_) {
        // The 200 ms limit lets an idle tunnel notice stopping_.
        if (::poll(fds, 2, 200) < 0) return;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            if (!sendAll(fds[1 - i].fd, std::string(buffer, static_cast<std::size_t>(n)))) return;
        }
    }
}

}  // namespace orvella::testing
