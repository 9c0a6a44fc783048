// The descriptors of the standard streams. The C runtimes of both systems the program runs on
// number them alike; this header spares the shared code the POSIX header that defines the names.
#pragma once

namespace orvella::platform {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// The line end of text written for people and scripts to read (a report, not an outcome line):
// each system's own.
#ifdef _WIN32
inline constexpr const char* kTextLineEnd = "\r\n";
#else
inline constexpr const char* kTextLineEnd = "\n";
#endif

}  // namespace orvella::platform
