// The C library's conversions of network addresses (inet_pton and its address families), from
// whichever header the system declares them in.
#pragma once

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif
