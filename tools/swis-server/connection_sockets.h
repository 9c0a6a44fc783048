// Cutting connections short from inside a cpp-httplib handler, which has no handle on its socket:
// the socket is found by its addresses and shut down, so the peer sees the connection end.
#pragma once

#include <httplib.h>

namespace orvella::swis {

// Shuts down the connection `request` came on; the server's answer then goes nowhere.
void ShutDownConnectionOf(const httplib::Request& request);

// Shuts down every accepted connection on local port `port` (the listening socket stays), so
// that threads waiting on idle keep-alive connections end at once.
void ShutDownConnectionsOnPort(int port);

}  // namespace orvella::swis
