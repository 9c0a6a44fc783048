/*
 * Finds connected sockets by walking this process's open descriptors in /proc/self/fd and shuts
 * the matching ones down in both directions. Both public functions share that walk and differ in
 * the ports they compare; a TLS request skips it, since its SSL object already knows the
 * descriptor. Sockets are shut down but not closed here, so each descriptor stays with its owner
 * and its number cannot be reused meanwhile.
 */
#include "swis-server/connection_sockets.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include <openssl/ssl.h>

namespace orvella::swis {
namespace {

int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// Calls `visit(fd, localPort, peerPort)` for every connected socket of this process.
void forEachConnectedSocket(const std::function<void(int, int, int)>& visit) {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        long fd = std::strtol(entry->d_name, &end, 10);
        // "." and ".." stop strtol at a non-digit and are skipped, as is the descriptor that this
        // directory walk itself holds open.
        if (*end != '\0' || fd == dirfd(dir)) continue;
        struct stat info {};
        if (fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
        sockaddr_storage local{}, peer{};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        // getpeername fails on a socket without a peer, which is what keeps a listening socket
        // away from `visit`.
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localSize) !=
                0 ||
            getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
            continue;
        visit(static_cast<int>(fd), portOf(local), portOf(peer));
    }
    closedir(dir);
}

}  // namespace

void ShutDownConnectionOf(const httplib::Request& request) {
    if (request.ssl) {
        ::shutdown(SSL_get_fd(request.ssl), SHUT_RDWR);
        return;
    }
    forEachConnectedSocket([&](int fd, int localPort, int peerPort) {
        if (localPort == request.local_port && peerPort == request.remote_port)
            ::shutdown(fd, SHUT_RDWR);
    });
}

void ShutDownConnectionsOnPort(int port) {
    forEachConnectedSocket([&](int fd, int localPort, int) {
        if (localPort == port) ::shutdown(fd, SHUT_RDWR);
    });
}

}  // namespace orvella::swis
