// A pipe whose reading end a thread drains into memory: where a job's stream output goes in a
// test.
#pragma once

#include "test_support/files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace vaultrix::test_support {

class PipeCollector {
public:
    PipeCollector() {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        write_end = ends[1];
        reader_ = std::thread([this, fd = ends[0]] {
            std::uint8_t buffer[1 << 16];
            for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
                bytes_.insert(bytes_.end(), buffer, buffer + got);
            }
            ::close(fd);
        });
    }
    PipeCollector(const PipeCollector&) = delete;
    PipeCollector& operator=(const PipeCollector&) = delete;
    ~PipeCollector() { finish(); }

    // Closes the writing end and waits for every byte.
    ByteVector finish() {
        if (write_end >= 0) {
            ::close(write_end);
            write_end = -1;
        }
        if (reader_.joinable()) {
            reader_.join();
        }
        return bytes_;
    }

    int write_end = -1;

private:
    std::thread reader_;
    ByteVector bytes_;
};

} // namespace vaultrix::test_support
