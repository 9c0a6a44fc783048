# The build trees of the test command, configured in one place so that every script that uses a
# tree configures it the same way (and a second script finds it built). Source it; it defines
# functions only. Each takes the tree's folder, then any further configure arguments.

# Ninja starts the whole tree's compiles as one queue (make waits at the end of each target, which
# leaves a core idle on a 2-core machine); a tree configured earlier keeps the generator it was made
# with, as CMake requires. Prints the configure arguments for tree $1, one per line.
tree_generator() {
  [[ -f $1/CMakeCache.txt ]] || printf '%s\n' -G Ninja
}

# A tree made from nothing is a unity build: a few large translation units per target, which parse
# the heavy headers (GoogleTest, nlohmann-json, fmt, cpp-httplib) once per batch rather than once
# per source; the test command builds every tree from nothing, and build/ so takes half the time.
# A tree made earlier keeps what it was made with. UNITY=OFF (or ON) sets it for the tree being
# configured: one unit per source suits a developer who rebuilds build/ after each small change.
# Prints the configure arguments for tree $1, one per line.
tree_unity() {
  local unity=${UNITY:-}
  [[ -n $unity || -f $1/CMakeCache.txt ]] || unity=ON
  [[ -z $unity ]] || printf '%s\n' -DCMAKE_UNITY_BUILD="$unity" -DCMAKE_UNITY_BUILD_BATCH_SIZE=16
}

# The generator and unity arguments of tree $1, into the array named by $2.
tree_arguments() {
  local -n into=$2
  mapfile -t into < <(tree_generator "$1"; tree_unity "$1")
}

# The sanitizer trees build with the Sanitize type (-O1 with line tables) and run each test
# program as four shards rather than one process per test (ORVELLA_TEST_SHARDS in tests/).
test_shards=4

# clang with AddressSanitizer + UndefinedBehaviorSanitizer and libFuzzer's coverage: the C++
# tests and the fuzzers share this one tree, so the library is compiled once for both.
configure_asan_tree() {
  local tree
  tree_arguments "$1" tree
  cmake -S "$here" -B "$1" "${tree[@]}" -DCMAKE_BUILD_TYPE=Sanitize \
    -DCMAKE_C_COMPILER="${FUZZ_CC:-clang-19}" -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++-19}" \
    -DORVELLA_SANITIZE=address -DORVELLA_FUZZ=ON -DORVELLA_WINDOW=OFF \
    -DORVELLA_TEST_SHARDS="$test_shards" "${@:2}" >/dev/null
}

# gcc with ThreadSanitizer, building the test suites that start threads (in the code under test,
# in the stand-in server or in the program they run); the rest run single-threaded code only.
tsan_test_areas="cli;logging;solarwinds;swis_server;installer;assets;ipc;program;reliability"
configure_tsan_tree() {
  local tree
  tree_arguments "$1" tree
  cmake -S "$here" -B "$1" "${tree[@]}" -DCMAKE_BUILD_TYPE=Sanitize -DORVELLA_SANITIZE=thread \
    -DORVELLA_WINDOW=OFF -DORVELLA_TEST_AREAS="$tsan_test_areas" \
    -DORVELLA_TEST_SHARDS="$test_shards" "${@:2}" >/dev/null
}
