// What a decryption tells beside its bytes: a result that looks like a cipher's noise (an RC4
// file under a wrong password), a DES file or stream cut short, a stream that goes on past its
// container, and an RC4 file decrypted as DES.
#include "jobs/content_check.h"
#include "jobs/file_transform.h"
#include "jobs/job_pipeline.h"
#include "platform/content_type.h"
#include "test_support/pipe_collector.h"
#include "test_support/test_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <random>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace vaultrix {
namespace {

using test_support::bytes_of;
using test_support::ByteVector;
using test_support::read_bytes;
using test_support::sample_data;
using test_support::write_bytes;
namespace fs = std::filesystem;

constexpr CipherAlgorithm des = 1;
constexpr CipherAlgorithm rc4 = 2;
const ByteVector password = bytes_of("right");
const ByteVector wrong = bytes_of("wrong");

// Bytes as random as a cipher's output, from another generator than the cipher's.
ByteVector random_bytes(std::size_t size, unsigned seed = 7) {
    std::mt19937 generator(seed);
    ByteVector bytes(size);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(generator() >> 24);
    }
    return bytes;
}

ByteVector joined(std::string_view head, const ByteVector& tail) {
    ByteVector bytes(head.begin(), head.end());
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

bool has_libmagic() {
    return describe_content(bytes_of("hello")).has_value();
}

TEST(ContentCheck, RandomnessTestTellsCipherOutputFromFilesLikeBytes) {
    ByteVector counter(std::size_t { 64 } << 10);
    for (std::size_t i = 0; i < counter.size(); ++i) {
        counter[i] = static_cast<std::uint8_t>(i);
    }
    ByteVector seven_bit = random_bytes(std::size_t { 64 } << 10);
    for (auto& byte : seven_bit) {
        byte &= 0x7F;
    }
    std::string text;
    while (text.size() < 4096) {
        text += "报告：第一季度的数字，都在这里。Quarterly figures, all of them.\n";
    }
    const struct {
        const char* name;
        ByteVector bytes;
        bool random;
    } cases[] = {
        { "random 64 KiB", random_bytes(std::size_t { 64 } << 10), true },
        { "RC4 keystream", encrypt_data(ByteVector(std::size_t { 64 } << 10, 0), wrong, rc4), true },
        { "random, the fewest bytes judged", random_bytes(smallest_judged_sample), true },
        { "random, one byte fewer", random_bytes(smallest_judged_sample - 1), false },
        { "random 1 MiB: only the sample counts", random_bytes(std::size_t { 1 } << 20), true },
        { "zeros", ByteVector(std::size_t { 64 } << 10, 0), false },
        { "a counter: more even than chance", counter, false },
        { "seven-bit bytes", seven_bit, false },
        { "text", bytes_of(text), false },
        { "the tests' sample data", sample_data(std::size_t { 64 } << 10), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sample = ByteView(c.bytes).first(std::min(c.bytes.size(), content_sample_size));
        EXPECT_EQ(bytes_look_random(sample), c.random);
    }
}

TEST(ContentCheck, ChanceMatchesAreTheWeakMagicsNoiseGets) {
    const struct {
        std::string_view description;
        bool chance;
    } cases[] = {
        { "OpenPGP Public Key", true },
        { "OpenPGP Secret Key", true },
        { "PGP Secret Sub-key -", true },
        { "DOS executable (COM), start instruction 0x8ce0a521 7207b36f", true },
        { "COM executable for DOS", true },
        { "OpenPGP Public Key Version 4, Created Mon Jan  1 00:00:00 2024, RSA (Encrypt or Sign, 3072 bits)", false },
        { "data", false },
        { "gzip compressed data, from Unix", false },
        { "PDF document, version 1.4", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_chance_match(c.description), c.chance) << c.description;
    }
}

// Random bytes of no type are noise; the same bytes behind a real format's magic number are a
// file (compressed and packed formats look random after their header); too few bytes are never
// judged either way.
TEST(ContentCheck, NoiseHasNoTypeWhileCompressedFilesHaveOne) {
    if (!has_libmagic()) {
        GTEST_SKIP() << "built without libmagic: the check judges nothing";
    }
    const auto noise = random_bytes(std::size_t { 64 } << 10);
    const struct {
        const char* name;
        ByteVector bytes;
        bool looks_random;
        bool looks_like_a_file;
        std::string_view description_start;
    } cases[] = {
        { "noise", noise, true, false, "data" },
        { "PDF", joined("%PDF-1.4\n", noise), false, true, "PDF document" },
        { "gzip", joined(std::string_view("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10), noise), false, true,
            "gzip compressed data" },
        { "xz",
            joined(std::string_view("\xfd"
                                    "7zXZ\x00\x00\x04",
                       8),
                noise),
            false, true, "XZ compressed data" },
        { "text", bytes_of("plain words in a line\nand another line of them\n"), false, true, "ASCII text" },
        { "short noise", random_bytes(smallest_judged_sample - 1), false, false, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto verdict = judge_content(c.bytes, true);
        EXPECT_EQ(verdict.looks_random, c.looks_random);
        EXPECT_EQ(verdict.looks_like_a_file, c.looks_like_a_file);
        EXPECT_TRUE(verdict.description.starts_with(c.description_start)) << verdict.description;
    }
}

// Feeds `data` into a pipe, counting what the reader took before it closed its end.
class PipeFeeder {
public:
    explicit PipeFeeder(ByteVector data, std::size_t zeros_after = 0) {
        std::signal(SIGPIPE, SIG_IGN);
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        read_end = ends[0];
        writer_ = std::thread([this, data = std::move(data), zeros_after, fd = ends[1]] {
            const ByteVector zeros(std::size_t { 1 } << 16, 0);
            std::size_t left = zeros_after;
            bool open = write_all(fd, data);
            while (open && left > 0) {
                const auto piece = std::min(left, zeros.size());
                open = write_all(fd, ByteView(zeros).first(piece));
                left -= piece;
            }
            ::close(fd);
        });
    }
    ~PipeFeeder() {
        if (read_end >= 0) {
            finish();
        }
    }
    // Closes the read end and waits for the writer: `fed` is then final.
    void finish() {
        ::close(read_end);
        read_end = -1;
        writer_.join();
    }
    int read_end = -1;
    std::atomic<std::size_t> fed { 0 };

private:
    bool write_all(int fd, ByteView bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const auto wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (wrote <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(wrote);
            fed += static_cast<std::size_t>(wrote);
        }
        return true;
    }
    std::thread writer_;
};

using test_support::PipeCollector;

class ContentCheckJob : public test_support::TestFolder {
protected:
    fs::path output() const { return root / "out"; }
    fs::path source_file(const ByteVector& bytes) const {
        const auto path = root / "source";
        write_bytes(path, bytes);
        return path;
    }
    JobOutcome decrypt_file(const fs::path& source, ByteView key, CipherAlgorithm algorithm, bool check = true) {
        PipelineSettings settings;
        settings.content_check = check;
        settings.describe_content = true;
        findings = {};
        settings.findings = &findings;
        return transform_stream(
            settings, JobDirection::decrypt, source.string(), output().string(), key, algorithm, nullptr);
    }
    JobFindings findings;
};

// The window's and the command line's case: RC4 under a wrong password is refused before the
// output gets its name, into a file or a stream, unless the check is off; the right password
// is never refused, and the result's type is told.
TEST_F(ContentCheckJob, Rc4UnderAWrongPasswordIsRefusedBeforeAnyByteIsWritten) {
    if (!has_libmagic()) {
        GTEST_SKIP() << "built without libmagic: the check judges nothing";
    }
    const auto plain = joined("%PDF-1.4\n", sample_data(300'000));
    const auto sealed = source_file(encrypt_data(plain, password, rc4));
    write_bytes(output(), bytes_of("earlier output"));

    EXPECT_EQ(decrypt_file(sealed, wrong, rc4), JobOutcome::content_looks_random);
    EXPECT_EQ(read_bytes(output()), bytes_of("earlier output"));
    EXPECT_EQ(findings.content_type, "data");
    EXPECT_EQ(test_support::folder_entries(root).size(), 2U); // nothing left beside them

    PipeCollector collector;
    PipelineSettings settings;
    settings.content_check = true;
    EXPECT_EQ(transform_stream(settings, JobDirection::decrypt, sealed.string(),
                  OutputDescriptor { collector.write_end }, wrong, rc4),
        JobOutcome::content_looks_random);
    EXPECT_TRUE(collector.finish().empty());

    EXPECT_EQ(decrypt_file(sealed, wrong, rc4, false), JobOutcome::success);
    EXPECT_EQ(read_bytes(output()), decrypt_data(read_bytes(sealed), wrong, rc4));

    EXPECT_EQ(decrypt_file(sealed, password, rc4), JobOutcome::success);
    EXPECT_EQ(read_bytes(output()), plain);
    EXPECT_TRUE(findings.content_type.starts_with("PDF document")) << findings.content_type;
}

// A DES file whose length field asks for more than the file holds, up to twice as much, is cut;
// beyond that, or with bytes past the container's end, it is no container of this password.
TEST_F(ContentCheckJob, ACutDesFileIsToldAsIncomplete) {
    const auto sealed = encrypt_data(sample_data(100'000), password, des);
    const std::uint64_t size = sealed.size();
    const struct {
        const char* name;
        ByteVector bytes;
        JobOutcome expected;
    } cases[] = {
        { "whole", sealed, JobOutcome::success },
        { "its last 4 KiB cut", ByteVector(sealed.begin(), sealed.end() - 4096), JobOutcome::source_incomplete },
        { "cut inside a block", ByteVector(sealed.begin(), sealed.end() - 4093), JobOutcome::source_incomplete },
        { "half of it", ByteVector(sealed.begin(), sealed.begin() + static_cast<std::ptrdiff_t>(size / 2)),
            JobOutcome::source_incomplete },
        { "less than half", ByteVector(sealed.begin(), sealed.begin() + static_cast<std::ptrdiff_t>(size / 2 - 8)),
            JobOutcome::not_decryptable },
        { "one block more", joined("", sealed), JobOutcome::not_decryptable },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = c.bytes;
        if (std::string_view(c.name) == "one block more") {
            bytes.insert(bytes.end(), 8, 0);
        }
        fs::remove(output());
        EXPECT_EQ(decrypt_file(source_file(bytes), password, des), c.expected);
        EXPECT_EQ(fs::exists(output()), c.expected == JobOutcome::success);
        if (c.expected == JobOutcome::source_incomplete) {
            EXPECT_EQ(findings.bytes_held, bytes.size());
            EXPECT_EQ(findings.bytes_expected, size);
        }
        if (c.expected == JobOutcome::success) {
            EXPECT_EQ(findings.plaintext_size, 100'000U);
        }
    }
}

// The hint the other way round: a file that is no DES container under the password but
// decrypts by RC4 into a file says so; noise under a wrong password does not.
TEST_F(ContentCheckJob, AnRc4FileDecryptedAsDesGetsTheRc4Hint) {
    const auto plain = bytes_of(std::string(5000, 'a') + "\n");
    EXPECT_EQ(
        decrypt_file(source_file(encrypt_data(plain, password, rc4)), password, des), JobOutcome::rc4_file_for_des);
    EXPECT_EQ(decrypt_file(source_file(encrypt_data(plain, password, rc4)), wrong, des), JobOutcome::not_decryptable);
    EXPECT_EQ(decrypt_file(source_file(encrypt_data(plain, password, des)), wrong, des), JobOutcome::not_decryptable);
    EXPECT_FALSE(fs::exists(output()));
}

// From a pipe a DES container must end where its length field says: a stream that goes on is
// stopped at the first byte past the end, without reading what follows.
TEST_F(ContentCheckJob, AnEndlessDesStreamStopsAtTheContainersEnd) {
    const auto sealed = encrypt_data(sample_data(100'000), password, des);
    constexpr std::size_t zeros = std::size_t { 256 } << 20;
    PipeFeeder feeder(sealed, zeros);
    EXPECT_EQ(
        transform_stream(JobDirection::decrypt, SourceDescriptor { feeder.read_end }, output().string(), password, des),
        JobOutcome::not_decryptable);
    feeder.finish();
    EXPECT_LT(feeder.fed.load(), sealed.size() + (std::size_t { 16 } << 20)); // not all of it
    EXPECT_FALSE(fs::exists(output()));
}

// Into a stream, DES from a pipe cannot wait for the end before its first bytes go out; a
// plaintext that looks like noise is held back in the spool until the stream has ended at its
// size, so a wrong password or a cut stream writes nothing, while a real random file whole
// comes through. A plaintext that is a file goes out as it comes.
TEST_F(ContentCheckJob, ADesStreamIntoAStreamHoldsNoiseUntilItsEnd) {
    if (!has_libmagic()) {
        GTEST_SKIP() << "built without libmagic: the check judges nothing";
    }
    const auto noise = random_bytes(300'000);
    const auto text = sample_data(300'000);
    const auto sealed_noise = encrypt_data(noise, password, des);
    const auto sealed_text = encrypt_data(text, password, des);
    const auto cut = [](const ByteVector& bytes) { return ByteVector(bytes.begin(), bytes.end() - 4096); };
    const struct {
        const char* name;
        ByteVector input;
        JobOutcome expected;
        ByteVector written;
        bool some_written = false;
    } cases[] = {
        { "random plaintext, whole", sealed_noise, JobOutcome::success, noise },
        { "random plaintext, cut", cut(sealed_noise), JobOutcome::source_incomplete, {} },
        { "text, whole", sealed_text, JobOutcome::success, text },
        { "text, cut: what was written stays", cut(sealed_text), JobOutcome::source_incomplete, {}, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineSettings settings;
        settings.content_check = true;
        settings.chunk_size = 64 << 10;
        PipeFeeder feeder(c.input);
        PipeCollector collector;
        EXPECT_EQ(transform_stream(settings, JobDirection::decrypt, SourceDescriptor { feeder.read_end },
                      OutputDescriptor { collector.write_end }, password, des),
            c.expected);
        const auto written = collector.finish();
        if (c.some_written) {
            EXPECT_FALSE(written.empty());
        } else {
            EXPECT_EQ(written, c.written);
        }
    }
}

} // namespace
} // namespace vaultrix
