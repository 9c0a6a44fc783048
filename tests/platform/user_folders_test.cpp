#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace orvella::platform {
namespace {

// Sets or removes an environment variable for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

struct StateFolderCase {
    const char* name;
    std::optional<std::string> xdgStateHome;
    std::optional<std::string> home;
    std::string expected;
};

class StateFolder : public ::testing::TestWithParam<StateFolderCase> {};

TEST_P(StateFolder, FollowsTheEnvironment) {
    ScopedEnv state("XDG_STATE_HOME", GetParam().xdgStateHome);
    ScopedEnv home("HOME", GetParam().home);
    EXPECT_EQ(UserStateFolder(), GetParam().expected);
}

const StateFolderCase stateFolderCases[] = {
    {"XdgStateHomeWins", "/srv/state", "/home/ann", "/srv/state"},
    {"DefaultUnderHome", std::nullopt, "/home/ann", "/home/ann/.local/state"},
    {"EmptyXdgStateHomeIsUnset", "", "/home/ann", "/home/ann/.local/state"},
    {"RelativeXdgStateHomeIsIgnored", "state", "/home/ann", "/home/ann/.local/state"},
};

INSTANTIATE_TEST_SUITE_P(Environment, StateFolder, ::testing::ValuesIn(stateFolderCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(StateFolderWithoutHome, ComesFromTheUserDatabase) {
    passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    ScopedEnv state("XDG_STATE_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    EXPECT_EQ(UserStateFolder(), std::filesystem::path(entry->pw_dir) / ".local/state");
}

}  // namespace
}  // namespace orvella::platform
