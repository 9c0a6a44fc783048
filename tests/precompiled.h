// The headers that the server-backed test suites all parse: gtest, nlohmann-json (the stand-in's
// state and requests are JSON) and the standard library around them. Compiled once per build
// tree and reused by every suite that asks for it (orvella_use_test_pch in tests/CMakeLists.txt);
// a light suite does better without it.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
