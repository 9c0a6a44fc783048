// A small forward proxy on loopback for the proxy tests. A CONNECT request for any host is
// tunnelled to that port on 127.0.0.1, so that names other than loopback names can be used
// without leaving the machine; any other request is answered by the proxy itself with a fixed
// query answer (AlertID 4242), which only a proxied request can receive. Records the first line of
// every request it gets.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvella::testing {

class ConnectProxy {
  public:
    ConnectProxy();
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> requestLines() const;

  private:
    void acceptLoop();
    void serve(int client);
    void tunnel(int client, int upstream);
    void closeSocket(int fd);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<int> sockets_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace orvella::testing
