// Without replace an output that appears before or while a job writes is kept; with replace it
// is replaced.
#include "file_safety.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vaultrix::file_safety_testing {
namespace {

// Without replace (the command line without --force) the last step never replaces: a file that
// appears at the output's name before the job, while it writes, or at its last instant is kept
// and the job says so. With replace (the window) it is replaced, as before.
TEST_F(FileSafety, WithoutReplaceAnOutputThatAppearsMeanwhileIsKept) {
    const auto source = root / "source";
    const auto data = sample_data(256 << 10);
    write_bytes(source, data);
    const auto complete = encrypt_data(data, password, rc4);
    enum class When { before, while_written, at_the_last_instant };
    for (const bool unnamed : { true, false }) {
        for (const When when : { When::before, When::while_written, When::at_the_last_instant }) {
            for (const bool replace : { false, true }) {
                if (when == When::at_the_last_instant && unnamed) {
                    continue; // with nothing there at the start, an unnamed file is linked straight in
                }
                SCOPED_TRACE(::testing::Message() << (unnamed ? "unnamed" : "named") << ", appears at "
                                                  << static_cast<int>(when) << (replace ? ", replace" : ""));
                const auto folder = root
                    / ("f" + std::to_string(unnamed) + std::to_string(static_cast<int>(when))
                        + std::to_string(replace));
                fs::create_directory(folder);
                const auto output = folder / "out";
                const auto appear = [&] { write_bytes(output, bytes_of("theirs")); };
                if (when == When::before) {
                    appear();
                }
                HookedDevice device;
                device.on_write = [&](int, std::size_t written) {
                    if (when == When::while_written && written == 8192) {
                        appear();
                    }
                };
                device.on_rename = [&](int, const char*) {
                    if (when == When::at_the_last_instant) {
                        appear();
                    }
                };
                PipelineSettings settings;
                settings.chunk_size = 8192;
                settings.device = &device;
                settings.unnamed_output = unnamed;
                const auto outcome = transform_with_rules(settings, source, output, replace, false);
                EXPECT_EQ(outcome, replace ? JobOutcome::success : JobOutcome::output_appeared);
                EXPECT_EQ(read_bytes(output), replace ? complete : bytes_of("theirs"));
                EXPECT_EQ(folder_entries(folder), std::vector<std::string> { "out" });
            }
        }
    }
}

} // namespace
} // namespace vaultrix::file_safety_testing
