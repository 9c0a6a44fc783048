# The build trees of the test command, configured in one place so that every script that uses a
# tree configures it the same way (and a second script finds it built). Source it; it defines
# functions only. Each takes the tree's folder, then any further configure arguments.

# The sanitizer trees build with the Sanitize type: -O1 with line tables.

# clang with AddressSanitizer + UndefinedBehaviorSanitizer and libFuzzer's coverage: the C++
# tests and the fuzzers share this one tree, so the library is compiled once for both.
configure_asan_tree() {
  cmake -S "$here" -B "$1" -DCMAKE_BUILD_TYPE=Sanitize \
    -DCMAKE_C_COMPILER="${FUZZ_CC:-clang-19}" -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++-19}" \
    -DORVELLA_SANITIZE=address -DORVELLA_FUZZ=ON -DORVELLA_WINDOW=OFF "${@:2}" >/dev/null
}

# gcc with ThreadSanitizer, building the test suites that start threads (in the code under test,
# in the stand-in server or in the program they run); the rest run single-threaded code only.
tsan_test_areas="cli;logging;solarwinds;swis_server;installer;assets;ipc;program;reliability"
configure_tsan_tree() {
  cmake -S "$here" -B "$1" -DCMAKE_BUILD_TYPE=Sanitize -DORVELLA_SANITIZE=thread \
    -DORVELLA_WINDOW=OFF -DORVELLA_TEST_AREAS="$tsan_test_areas" "${@:2}" >/dev/null
}
