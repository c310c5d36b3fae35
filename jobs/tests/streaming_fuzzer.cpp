// libFuzzer target: the streaming job core against the whole-buffer cipher on arbitrary data,
// passwords, chunk and ring sizes, both algorithms and directions. Decrypting DES from arbitrary
// bytes also runs the container opener on whatever length field they hold.
//
// The input's first bytes choose the job: flags (algorithm, direction, output to a path or to a
// descriptor), the chunk size in blocks, the ring size and the password length; the password
// follows, the rest is the source.
#include "jobs/job_pipeline.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using vaultrix::Bytes;
using vaultrix::ByteView;
using vaultrix::JobDirection;
using vaultrix::JobOutcome;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "streaming fuzzer: %s\n", what);
    std::abort();
}

// An in-memory regular file holding `data`.
int memory_file(ByteView data) {
    const int fd = ::memfd_create("vaultrix-fuzz", MFD_CLOEXEC);
    if (fd < 0) {
        fault("no memfd");
    }
    if (!data.empty() && ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
        fault("memfd write");
    }
    return fd;
}

Bytes contents(int fd) {
    Bytes bytes(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)));
    if (!bytes.empty() && ::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        fault("memfd read");
    }
    return bytes;
}

Bytes file_contents(const std::string& path) {
    Bytes bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        std::uint8_t buffer[65536];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        std::fclose(file);
    }
    return bytes;
}

const std::string& output_path() {
    static const std::string path = "/dev/shm/vaultrix-fuzz-" + std::to_string(::getpid());
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    const bool rc4 = flags & 1;
    const auto direction = flags & 2 ? JobDirection::decrypt : JobDirection::encrypt;
    const bool to_path = flags & 4;
    const bool seal_first = flags & 8; // decrypt a valid container of the rest, not the rest itself
    vaultrix::PipelineSettings settings;
    settings.chunk_size = 8 * (1 + std::size_t { data[1] } % 64);
    settings.ring_size = 2 + data[2] % 4;
    const std::size_t password_length = std::min<std::size_t>(data[3] % 24, size - 4);
    const ByteView password(data + 4, password_length);
    ByteView source(data + 4 + password_length, size - 4 - password_length);
    const vaultrix::CipherAlgorithm algorithm = rc4 ? vaultrix::rc4_algorithm : vaultrix::des_algorithm;

    Bytes sealed;
    if (direction == JobDirection::decrypt && seal_first) {
        sealed = vaultrix::encrypt_data(source, password, algorithm);
        source = sealed;
    }
    const Bytes expected = direction == JobDirection::encrypt ? vaultrix::encrypt_data(source, password, algorithm)
                                                              : vaultrix::decrypt_data(source, password, algorithm);
    // decrypt_data's empty result is also its failure; the job tells them apart.
    const bool must_fail = expected.empty() && !source.empty();

    const int in = memory_file(source);
    Bytes result;
    JobOutcome outcome;
    if (to_path) {
        ::unlink(output_path().c_str());
        outcome = vaultrix::transform_stream(settings, direction, vaultrix::SourceDescriptor { in },
            std::string_view(output_path()), password, algorithm);
        result = file_contents(output_path());
        ::unlink(output_path().c_str());
    } else {
        const int out = memory_file({});
        outcome = vaultrix::transform_stream(settings, direction, vaultrix::SourceDescriptor { in },
            vaultrix::OutputDescriptor { out }, password, algorithm);
        result = contents(out);
        ::close(out);
    }
    ::close(in);

    if (must_fail) {
        // A wrong password, a cut file and RC4 content each have an outcome of their own.
        const bool refused = outcome == JobOutcome::not_decryptable || outcome == JobOutcome::source_incomplete
            || outcome == JobOutcome::rc4_file_for_des;
        if (!refused) {
            fault("a container decrypt_data refuses was not refused");
        }
        if (to_path && !result.empty()) {
            fault("a refused container left an output");
        }
        return 0;
    }
    if (outcome != JobOutcome::success) {
        fault("a job the whole-buffer cipher does failed");
    }
    if (result != expected) {
        fault("the streamed output differs from the whole-buffer cipher's");
    }
    return 0;
}
