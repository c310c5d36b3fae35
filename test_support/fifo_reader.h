// Reads a FIFO on a thread of its own, opened before any writer comes so that the writer's open
// never waits: everything the writers send until the last one closes, or what came by a
// deadline if none comes or closes (a fault the test then reports instead of hanging).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vaultrix::test_support {

class FifoReader {
public:
    explicit FifoReader(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
        , thread_([this] { run(); }) { }
    ~FifoReader() {
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    // The bytes read, once the writer has closed or the deadline has passed.
    std::string take() {
        thread_.join();
        return std::move(text_);
    }

private:
    void run() {
        using namespace std::chrono_literals;
        const auto deadline = std::chrono::steady_clock::now() + 6s;
        while (fd_ >= 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd ready { fd_, POLLIN, 0 };
            if (::poll(&ready, 1, 20) <= 0) {
                continue;
            }
            char buffer[65536];
            const auto got = ::read(fd_, buffer, sizeof buffer);
            if (got > 0) {
                text_.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 && (ready.revents & POLLHUP) != 0) {
                return; // a writer came and went (before one comes, Linux reports no hang-up)
            } else {
                std::this_thread::sleep_for(5ms);
            }
        }
    }

    int fd_;
    std::string text_;
    std::thread thread_;
};

} // namespace vaultrix::test_support
