#include "jobs/file_transform.h"

#include "jobs/file_access.h"

namespace vaultrix {
namespace {

// The largest DES container an int32 count can describe: that of the largest plaintext.
constexpr std::size_t max_des_container = (max_des_plaintext + 4 + 7) / 8 * 8;

void report(const ProgressReport& progress, JobStage stage, std::uint64_t done, std::uint64_t total) {
    if (progress)
        progress(stage, done, total);
}

} // namespace

std::size_t max_source_size(JobDirection direction, CipherAlgorithm algorithm) {
    if (selects_rc4(algorithm))
        return max_rc4_length;
    return direction == JobDirection::encrypt ? max_des_plaintext : max_des_container;
}

JobOutcome transform_file(JobDirection direction, std::string_view source_path, std::string_view output_path,
    ByteView password, CipherAlgorithm algorithm, const ProgressReport& progress) {
    const bool rc4 = selects_rc4(algorithm);
    const bool seal = !rc4 && direction == JobDirection::encrypt;
    const auto layout = rc4 ? BufferLayout::plain : seal ? BufferLayout::des_container : BufferLayout::des_sealed;
    auto source = read_source_file(source_path, layout, max_source_size(direction, algorithm), progress);
    if (source.outcome != JobOutcome::success)
        return source.outcome;

    const auto contents = source.buffer.contents();
    if (contents.empty())
        return replace_file(output_path, {}, progress);

    report(progress, JobStage::ciphering, 0, contents.size());
    std::span<const std::uint8_t> result;
    if (rc4) {
        rc4_crypt(contents, password);
        result = contents;
    } else if (seal) {
        seal_des_container(source.buffer.whole(), contents.size(), password);
        result = source.buffer.whole();
    } else {
        const auto plaintext = open_des_container(contents, password);
        if (!plaintext)
            return JobOutcome::not_decryptable;
        result = *plaintext;
    }
    report(progress, JobStage::ciphering, contents.size(), contents.size());
    return replace_file(output_path, result, progress);
}

} // namespace vaultrix
