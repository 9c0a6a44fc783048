// Files and folders in tests: a temporary folder removed with its contents, whole-file reading and
// writing, and folder listings.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvella::testing {

// A new folder under the system's temporary folder, removed with everything in it (even entries
// whose permissions a test took away) when the object goes.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& content);
// Names of the entries of `folder`, sorted.
std::vector<std::string> ListFolder(const std::filesystem::path& folder);

}  // namespace orvella::testing
