// What an address a person typed shows of itself in messages and the log.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/web_address.h"

namespace orvella {
namespace {

TEST(WebAddress, MasksTheProxysPasswordAndKeepsTheUserName) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://ann:s3cr%40t@proxy.example.net:3128", "http://ann:****@proxy.example.net:3128"},
        {"http://ann:p@ss@proxy:3128/", "http://ann:****@proxy:3128/"},
        {"ann:secret@proxy:3128", "ann:****@proxy:3128"},
        {"http://ann@proxy:3128", "http://ann@proxy:3128"},
        {"http://proxy:3128", "http://proxy:3128"},
        {"", ""},
        {"http://u:Pr0xy#S3cret@host:3128", "http://u:****@host:3128"},
        {"http://u:a/b?c#d@host:3128/", "http://u:****@host:3128/"},
        {"socks5h://u:p:w@[::1]:1080", "socks5h://u:****@[::1]:1080"},
        {"http://u:Pr0xy#S3cret@", "http://"},  // no host: nothing of it
        {"http://u:Pr0xy S3cret", "http://"},
        {"http://u:secret@host:99999", "http://"},
        {"u:secret@ho st:3128", ""},
    };
    for (const auto& [url, shown] : cases) EXPECT_EQ(WithPasswordMasked(url), shown) << url;
}

}  // namespace
}  // namespace orvella
