/*
 * Creates a folder with a unique name on construction, builds paths inside it on request and
 * deletes it with its contents on destruction.
 */
#pragma once
// A temporary folder for one test, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vell::test {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vell-core-test-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs a buffer it may change.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace vell::test
