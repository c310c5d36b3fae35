// The walk on Windows, through std::filesystem: names as UTF-8, links and junctions not
// followed. A folder's identity is not told here, so a loop of mounted folders is bounded by
// the path limit alone.
#include "platform/folder_walk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace vaultrix {
namespace {

namespace fs = std::filesystem;

std::string utf8_of(const fs::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Each level runs folder, then entry, then visit, which calls folder again for a subfolder. All
// levels share relative_, the path below the root, empty while the root itself is listed.
class Walk {
public:
    Walk(std::size_t root_length, FolderVisitor& visitor)
        : root_length_(root_length)
        , visitor_(visitor) { }

    // The names are collected before any is visited, so the directory iterator is gone before the
    // walk descends and open search handles don't pile up with depth. If listing fails partway,
    // the notice is given and the names already read are still visited.
    void folder(const fs::path& path) {
        std::error_code error;
        std::vector<std::string> names;
        for (fs::directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error)) {
            names.push_back(utf8_of(entry->path().filename()));
        }
        if (error) {
            visitor_.notice(relative_, WalkNotice::unreadable, error.value());
        }
        // Sorting by UTF-8 bytes makes the visiting order independent of the order the file system
        // lists in.
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            entry(path / fs::path(std::u8string(name.begin(), name.end())), name);
        }
    }

private:
    // Extends relative_ for one visit and cuts it back after: with "a" and name "b.txt", kept is
    // 1, visit sees "a\b.txt", and the resize leaves "a" for the next sibling.
    void entry(const fs::path& path, const std::string& name) {
        const auto kept = relative_.size();
        if (!relative_.empty()) {
            relative_.push_back('\\');
        }
        relative_.append(name);
        visit(path, name);
        relative_.resize(kept);
    }

    void visit(const fs::path& path, const std::string& name) {
        std::error_code error;
        const auto status = fs::symlink_status(path, error);
        if (error) {
            visitor_.notice(relative_, WalkNotice::unreadable, error.value());
            return;
        }
        // The two ones are the separator after the root and a terminator: with a root of 10, a
        // relative path of 32755 just fits and 32756 is refused. Lengths are UTF-8 bytes, never
        // fewer than the UTF-16 units.
        if (root_length_ + 1 + relative_.size() + 1 > path_length_limit()) {
            visitor_.notice(relative_, WalkNotice::too_deep, 0);
            return;
        }
        WalkedEntry walked { relative_, name, {}, 0, 0 };
        if (fs::is_symlink(status)) {
            visitor_.notice(relative_, WalkNotice::link, 0);
        } else if (fs::is_regular_file(status)) {
            walked.size = static_cast<std::uint64_t>(fs::file_size(path, error));
            visitor_.file(walked);
        } else if (fs::is_directory(status)) {
            walked.mode = 0777;
            // A visitor that returns false here skips the whole subtree.
            if (visitor_.enter(walked)) {
                folder(path);
            }
        } else if (fs::is_fifo(status)) {
            visitor_.notice(relative_, WalkNotice::fifo, 0);
        } else if (fs::is_socket(status)) {
            visitor_.notice(relative_, WalkNotice::socket, 0);
        } else {
            visitor_.notice(relative_, WalkNotice::device, 0);
        }
    }

    std::size_t root_length_;
    FolderVisitor& visitor_;
    std::string relative_;
};

} // namespace

std::size_t path_length_limit() {
    return 32767;
}

int make_folder(const std::string& path, std::uint32_t /*mode*/) {
    std::error_code error;
    if (fs::create_directory(fs::path(std::u8string(path.begin(), path.end())), error)) {
        return 0;
    }
    // create_directory returns false without an error when the folder already exists, hence the
    // fallback.
    return error ? error.value() : 17; // EEXIST: something is there already
}

WalkStart walk_folder(const std::string& root, FolderVisitor& visitor) {
    std::error_code error;
    const fs::path path(std::u8string(root.begin(), root.end()));
    // Unlike the entries below it, the root is followed if it is a link.
    const auto status = fs::status(path, error);
    if (!fs::exists(status)) {
        return error && error != std::errc::no_such_file_or_directory ? WalkStart::unreadable : WalkStart::missing;
    }
    if (!fs::is_directory(status)) {
        return WalkStart::not_a_folder;
    }
    Walk(root.size(), visitor).folder(path);
    return WalkStart::walked;
}

} // namespace vaultrix
