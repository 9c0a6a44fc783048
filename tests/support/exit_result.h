// How a program the tests ran ended.
#pragma once

namespace orvella::testing {

struct ExitResult {
    bool exited = false;  // ended by exit; `status` holds the exit status
    int status = -1;
    int signal = 0;         // the signal that killed it, or 0
    bool timedOut = false;  // still running when the wait ended: it was killed

    bool Exited(int expected) const { return exited && status == expected; }
    bool KilledBy(int expected) const { return !exited && signal == expected && !timedOut; }
};

}  // namespace orvella::testing
