// $TMPDIR set for one test, and put back after it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vaultrix::test_support {

// Construction overwrites the variable for the whole process and destruction restores what it
// found, so nested instances must end in reverse order.
class TemporaryFolderVariable {
public:
    explicit TemporaryFolderVariable(const std::filesystem::path& folder) {
        if (const char* old = std::getenv("TMPDIR")) {
            // Copied, since the setenv below may invalidate the pointer getenv returned.
            saved_ = old;
        }
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderVariable() {
        if (saved_) {
            ::setenv("TMPDIR", saved_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    TemporaryFolderVariable(const TemporaryFolderVariable&) = delete;
    TemporaryFolderVariable& operator=(const TemporaryFolderVariable&) = delete;

private:
    // Holds no value when TMPDIR was unset; one set but blank comes back blank.
    std::optional<std::string> saved_;
};

} // namespace vaultrix::test_support
