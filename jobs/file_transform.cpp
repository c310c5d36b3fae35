#include "jobs/file_transform.h"

#include "jobs/chunk_pipeline.h"
#include "jobs/chunk_work.h"
#include "jobs/content_check.h"
#include "jobs/job_output.h"
#include "jobs/job_pipeline.h"
#include "jobs/job_source.h"
#include "jobs/output_spool.h"
#include "platform/content_type.h"
#include "platform/process.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

namespace vaultrix {
namespace {

// The smallest chunk that is read into a spool piece of its own (a mapping of whole pages).
constexpr std::size_t smallest_spool_piece = 4096;

// The checks on the source that need no byte of it.
JobOutcome check_source_size(JobDirection direction, CipherAlgorithm algorithm, std::optional<std::uint64_t> size) {
    if (selects_rc4(algorithm)) {
        return JobOutcome::success;
    }
    if (direction == JobDirection::encrypt) { // a stream is checked as it is read
        return size.value_or(0) > max_des_plaintext ? JobOutcome::des_source_too_large : JobOutcome::success;
    }
    return size.value_or(0) > max_des_container_size ? JobOutcome::source_too_large : JobOutcome::success;
}

// The container size a first block asks for under `password` (deciphered in a copy, wiped).
std::optional<std::size_t> container_size_asked(
    std::span<const std::uint8_t, des_block_size> enciphered, ByteView password) {
    std::array<std::uint8_t, des_block_size> block {};
    std::copy(enciphered.begin(), enciphered.end(), block.begin());
    DesEcbCipher(password, DesDirection::decipher).apply(block);
    const auto size = des_container_size_from_first_block(block);
    wipe_secret(block);
    return size;
}

// Whether the file's first bytes, deciphered by RC4 under `password`, look like a file.
bool opens_as_rc4_content(const JobSourceReader& reader, ByteView password) {
    std::vector<std::uint8_t> start(
        static_cast<std::size_t>(std::min<std::uint64_t>(*reader.size(), content_sample_size)));
    if (!reader.peek(start)) {
        return false;
    }
    Rc4Cipher(password).apply(start);
    const bool file = judge_content(start).looks_like_a_file;
    wipe_secret(start);
    return file;
}

// A DES container of known size is checked against its first block before the output is made:
// a wrong password fails at once. A length field that asks for more than the file holds, but no
// more than twice as much, tells a cut file (a wrong password lands there about once in 4,000
// for a 1 MiB file); a file that is no container may be RC4 content under the password.
JobOutcome check_des_file(const JobSourceReader& reader, ByteView password, JobFindings& findings) {
    const auto size = *reader.size();
    if (size >= des_block_size) {
        std::array<std::uint8_t, des_block_size> first {};
        if (!reader.peek(first)) {
            return JobOutcome::source_changed;
        }
        if (const auto plain = open_des_container_start(first, static_cast<std::size_t>(size), password)) {
            findings.plaintext_size = *plain;
            return JobOutcome::success;
        }
        if (const auto asked = container_size_asked(first, password); asked && *asked > size && *asked <= 2 * size) {
            findings.bytes_held = size;
            findings.bytes_expected = *asked;
            return JobOutcome::source_incomplete;
        }
    }
    return opens_as_rc4_content(reader, password) ? JobOutcome::rc4_file_for_des : JobOutcome::not_decryptable;
}

JobOutputFile::Prepared prepare_output(
    const PipelineSettings& settings, const JobOutput& destination, const FileStatus& source) {
    if (const auto* descriptor = std::get_if<OutputDescriptor>(&destination)) {
        return JobOutputFile::to_descriptor(descriptor->fd, source, *settings.device);
    }
    OutputPath path { .path = {} };
    if (const auto* given = std::get_if<OutputPath>(&destination)) {
        path = *given;
    } else {
        path.path = std::get<std::string_view>(destination);
    }
    const OutputRules rules { .replace = path.replace, .streams = path.streams, .unnamed = settings.unnamed_output };
    return JobOutputFile::prepare(path.path, source, *settings.device, rules);
}

JobOutcome transform_unguarded(const PipelineSettings& settings, JobDirection direction, const JobSource& source,
    const JobOutput& destination, ByteView password, CipherAlgorithm algorithm, JobProgress* progress) {
    ignore_file_size_signal();
    auto opened = std::holds_alternative<std::string_view>(source)
        ? JobSourceReader::open_path(std::get<std::string_view>(source))
        : JobSourceReader::from_descriptor(std::get<SourceDescriptor>(source).fd);
    if (opened.outcome != JobOutcome::success) {
        return opened.outcome;
    }
    auto& reader = opened.reader;
    if (const auto sized = check_source_size(direction, algorithm, reader.size()); sized != JobOutcome::success) {
        return sized;
    }
    JobFindings own_findings;
    JobFindings& findings = settings.findings ? *settings.findings : own_findings;
    if (direction == JobDirection::decrypt && !selects_rc4(algorithm) && reader.size().value_or(0) > 0) {
        if (const auto opens = check_des_file(reader, password, findings); opens != JobOutcome::success) {
            return opens;
        }
    }

    auto prepared = prepare_output(settings, destination, reader.status());
    if (prepared.outcome != JobOutcome::success) {
        return prepared.outcome;
    }
    auto& output = prepared.output;

    // A DES container encrypted from a stream gets its first block last; a stream output cannot
    // take it there, so the container waits in a spool and then goes to the stream whole.
    const bool first_block_last = direction == JobDirection::encrypt && !selects_rc4(algorithm) && !reader.size();
    const std::size_t chunk = std::max(des_block_size, settings.chunk_size / des_block_size * des_block_size);
    // Its chunks are read and ciphered right in the spool's pages, a mapping each; chunks of less
    // than a page (which only tests ask for) are copied into pieces of the spool's own size.
    const bool spooled = first_block_last && output.is_stream();
    const bool in_place = spooled && chunk >= smallest_spool_piece;
    std::optional<OutputSpool> spool;
    if (in_place) {
        spool.emplace(*settings.device, settings.spool_memory, OutputSpool::Filling::in_place, chunk);
    } else if (spooled) {
        spool.emplace(*settings.device, settings.spool_memory);
    }

    ChunkWork work(direction, algorithm, password, chunk, reader.size());
    if (direction == JobDirection::decrypt) {
        const bool rc4 = selects_rc4(algorithm);
        work.set_content_rules(
            { .refuse_random = rc4 && settings.content_check,
                .hold_random = !rc4 && !reader.size() && output.is_stream() && settings.content_check,
                .describe = rc4 && settings.describe_content },
            &findings);
        if (rc4 && settings.describe_content && reader.size() == 0) {
            findings.content_type = describe_content({}).value_or(""); // no chunk to judge
        }
    }
    // Decrypting DES from a stream into a stream, a result that looks random waits here until the
    // stream has ended at the size its length field gives (ChunkWork::holding).
    std::optional<OutputSpool> held;
    const ChunkWriter write = [&](ByteView bytes) {
        if (work.holding() && !held) {
            held.emplace(*settings.device, settings.spool_memory);
        }
        if (held) {
            return held->write(bytes);
        }
        return spool ? spool->write(bytes) : output.write(bytes);
    };
    if (progress) {
        progress->begin(JobStage::transforming, reader.size().value_or(0));
    }

    std::optional<ChunkBufferPool> own_buffers;
    ChunkBufferPool& buffers = settings.buffers ? *settings.buffers : own_buffers.emplace();
    auto outcome = in_place ? run_chunks_in_spool(work, reader, *spool, progress)
                            : run_chunks(work, reader, write, progress, chunk, settings.ring_size, buffers);
    if (outcome == JobOutcome::success) {
        outcome = work.finish();
    }
    if (held && outcome == JobOutcome::success) {
        outcome = held->copy_to(output.descriptor());
    }
    if (const auto first_block = work.late_first_block(); first_block && outcome == JobOutcome::success) {
        outcome = spool ? spool->write_at(0, *first_block) : output.write_at(0, *first_block);
    }
    if (spool && outcome == JobOutcome::success) {
        outcome = spool->copy_to(output.descriptor());
    }
    if (outcome != JobOutcome::success) {
        return outcome;
    }
    if (settings.buffers_released) {
        settings.buffers_released();
    }
    if (progress) {
        progress->enter(JobStage::syncing);
    }
    return output.commit(progress);
}

} // namespace

JobOutcome transform_stream(const PipelineSettings& settings, JobDirection direction, const JobSource& source,
    const JobOutput& output, ByteView password, CipherAlgorithm algorithm, JobProgress* progress) {
    try {
        return transform_unguarded(settings, direction, source, output, password, algorithm, progress);
    } catch (const std::bad_alloc&) {
        return JobOutcome::out_of_memory;
    } catch (...) {
        // Unwinding has closed the descriptors and dropped the unfinished output.
        return JobOutcome::unexpected_error;
    }
}

void keep_job_secrets_private() {
    keep_secrets_out_of_dumps();
}

JobOutcome transform_stream(JobDirection direction, const JobSource& source, const JobOutput& output, ByteView password,
    CipherAlgorithm algorithm, JobProgress* progress) {
    return transform_stream(PipelineSettings {}, direction, source, output, password, algorithm, progress);
}

JobOutcome transform_file(JobDirection direction, std::string_view source_path, std::string_view output_path,
    ByteView password, CipherAlgorithm algorithm, JobProgress* progress) {
    return transform_stream(
        direction, JobSource { source_path }, JobOutput { output_path }, password, algorithm, progress);
}

} // namespace vaultrix
