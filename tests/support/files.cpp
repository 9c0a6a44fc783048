/*
 * Gives a test a scratch folder and whole-file helpers. TempFolder's constructor makes the folder
 * and keeps its path, and the destructor deletes that same path. Reading and writing use binary
 * mode, so bytes pass unchanged, line endings included.
 */
#include "support/files.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace orvella::testing {

namespace fs = std::filesystem;

// A name no other folder has, made by trying random ones: creating a folder fails where one
// exists, on every system.
TempFolder::TempFolder() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "orvella-test-";
        // The array holds 36 characters plus a terminating zero; subtracting 1 keeps that zero out
        // of names.
        for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        std::error_code ec;
        // False for a folder that already exists as well as on an error, so only a newly created
        // one is accepted.
        if (fs::create_directory(base / name, ec)) {
            fs::permissions(base / name, fs::perms::owner_all, fs::perm_options::replace, ec);
            path_ = base / name;
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be made");
}

TempFolder::~TempFolder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const fs::path& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> ListFolder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order; sorting makes listings comparable.
    std::ranges::sort(names);
    return names;
}

}  // namespace orvella::testing
