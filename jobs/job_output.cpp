// The rules of a job's output, the same on every system: what a file at the output's name
// allows, the new file's mode, what counts as the source itself, and the order of the steps.
// The new file's own life (create, commit, discard) is the platform layer's NewOutputFile.
#include "jobs/job_output.h"

#include <cerrno>
#include <utility>

namespace vaultrix {
namespace {

JobOutcome place_outcome(const OutputPlace& place) {
    switch (place.problem) {
    case PlaceProblem::none:
        return JobOutcome::success;
    case PlaceProblem::no_name:
        return JobOutcome::output_not_writable;
    case PlaceProblem::link_refused:
        return JobOutcome::output_link_refused;
    case PlaceProblem::name_too_long:
        return JobOutcome::output_name_too_long;
    case PlaceProblem::failed:
        break;
    }
    return output_failure(place.error);
}

// The mode for the output: a regular source's permission bits (0666 for a pipe, as for any new
// file), less the umask, and no bit that a file it replaces lacked. None where the system keeps
// no modes.
std::optional<std::uint32_t> output_mode(const FileStatus& source, const FileStatus* existing) {
    if (!source.mode && source.kind == FileKind::regular) {
        return std::nullopt;
    }
    std::uint32_t mode = source.kind == FileKind::regular ? (*source.mode & 0777) : 0666;
    mode &= ~current_umask();
    if (existing && existing->mode) {
        mode &= *existing->mode & 0777;
    }
    return mode;
}

// What the file found at the output's place allows under `rules`.
JobOutcome check_existing(const OutputPlace& place, const FileStatus& source, const OutputRules& rules) {
    const auto& existing = *place.existing;
    if (existing.kind == FileKind::folder) {
        return JobOutcome::output_not_writable;
    }
    const bool streamable = existing.kind == FileKind::character_device || existing.kind == FileKind::fifo;
    if (existing.kind != FileKind::regular && !(streamable && rules.streams)) {
        return JobOutcome::output_not_regular;
    }
    // In /tmp the kernel's fs.protected_fifos guards only opens that may create the file, which
    // a stream output never does: another user's FIFO there would receive a decrypted file.
    if (streamable && place.existing_is_strangers) {
        return JobOutcome::output_stream_refused;
    }
    // A pipe's identity says nothing where the system cannot tell one (Windows).
    const bool comparable
        = source.kind == FileKind::regular || (source.identity.node_known && existing.identity.node_known);
    if (comparable && maybe_same_file(existing.identity, source.identity)) {
        return JobOutcome::source_is_output;
    }
    if (existing.kind == FileKind::regular && !rules.replace) {
        return JobOutcome::output_appeared;
    }
    return JobOutcome::success;
}

// A failure of the last step: without replacing, a file that came to the name is output_appeared.
JobOutcome commit_failure(int error, bool replace) {
    return error == EEXIST && !replace ? JobOutcome::output_appeared : output_failure(error);
}

} // namespace

JobOutcome owner_rule_refusal(std::string_view path) {
    const auto target = system_path(path);
    if (!target) {
        return JobOutcome::success;
    }
    const auto place = find_output_place(*target);
    if (place.problem == PlaceProblem::link_refused) {
        return JobOutcome::output_link_refused;
    }
    if (place.problem == PlaceProblem::failed && output_failure(place.error) == JobOutcome::output_link_loop) {
        return JobOutcome::output_link_loop;
    }
    const bool stream = place.existing
        && (place.existing->kind == FileKind::character_device || place.existing->kind == FileKind::fifo);
    return stream && place.existing_is_strangers ? JobOutcome::output_stream_refused : JobOutcome::success;
}

JobOutputFile::Prepared JobOutputFile::prepare(
    std::string_view path, const FileStatus& source, OutputDevice& device, OutputRules rules) {
    const auto target = system_path(path);
    if (!target) {
        return { JobOutcome::path_has_nul, {} };
    }
    auto place = find_output_place(*target);
    if (const auto found = place_outcome(place); found != JobOutcome::success) {
        return { found, {} };
    }
    if (place.existing) {
        if (const auto allowed = check_existing(place, source, rules); allowed != JobOutcome::success) {
            return { allowed, {} };
        }
    }
    JobOutputFile output;
    output.device_ = &device;
    output.replace_ = rules.replace;
    const bool regular = !place.existing || place.existing->kind == FileKind::regular;
    const auto outcome
        = regular ? output.create_new_file(std::move(place), source, rules.unnamed) : output.open_stream(place);
    if (outcome != JobOutcome::success) {
        return { outcome, {} };
    }
    return { JobOutcome::success, std::move(output) };
}

// A character device or FIFO, opened for writing as a shell's `>` would, and only the one found:
// anything else put at the name meanwhile is refused.
JobOutcome JobOutputFile::open_stream(OutputPlace& place) {
    FileDescriptor stream;
    if (const int error = open_stream_output(place, stream); error != 0) {
        return output_failure(error);
    }
    fd_ = stream.release();
    owned_ = true;
    stream_ = true;
    const auto opened = status_of_descriptor(fd_);
    const auto& found = place.existing;
    const bool both_known = opened && opened->identity.node_known && found->identity.node_known;
    if (!opened || opened->kind != found->kind || (both_known && !maybe_same_file(opened->identity, found->identity))) {
        return JobOutcome::output_not_regular;
    }
    return JobOutcome::success;
}

JobOutcome JobOutputFile::create_new_file(OutputPlace&& place, const FileStatus& source, bool unnamed) {
    ownership_.replaces = place.existing.has_value();
    ownership_.mode = output_mode(source, place.existing ? &*place.existing : nullptr);
    if (place.existing) {
        ownership_.owner = place.existing->owner;
        ownership_.group = place.existing->group;
    }
    if (const int error = new_file_.create(std::move(place), replace_, unnamed); error != 0) {
        return output_failure(error);
    }
    fd_ = new_file_.descriptor();
    owned_ = true;
    return JobOutcome::success;
}

JobOutputFile::Prepared JobOutputFile::to_descriptor(int fd, const FileStatus& source, OutputDevice& device) {
    if (!open_for_writing(fd)) {
        return { JobOutcome::output_descriptor_closed, {} };
    }
    const auto status = status_of_descriptor(fd);
    if (!status) {
        return { JobOutcome::write_failed, {} };
    }
    if (status->kind == FileKind::regular && source.kind == FileKind::regular
        && maybe_same_file(status->identity, source.identity)) {
        return { JobOutcome::source_is_output, {} };
    }
    JobOutputFile output;
    output.device_ = &device;
    output.fd_ = fd;
    return { JobOutcome::success, std::move(output) };
}

JobOutputFile::JobOutputFile(JobOutputFile&& other) noexcept {
    *this = std::move(other);
}

JobOutputFile& JobOutputFile::operator=(JobOutputFile&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    discard();
    device_ = other.device_;
    new_file_ = std::move(other.new_file_);
    fd_ = std::exchange(other.fd_, -1);
    owned_ = std::exchange(other.owned_, false);
    stream_ = other.stream_;
    replace_ = other.replace_;
    ownership_ = other.ownership_;
    written_ = other.written_;
    return *this;
}

JobOutputFile::~JobOutputFile() {
    discard();
}

void JobOutputFile::discard() {
    if (owned_ && stream_ && fd_ >= 0) {
        device_->close(fd_);
    } else if (owned_) {
        new_file_.discard(*device_);
    }
    fd_ = -1;
    owned_ = false;
}

JobOutcome JobOutputFile::write(ByteView data) {
    if (data.empty()) {
        return JobOutcome::success;
    }
    const int error = device_->write(fd_, data);
    if (error != 0) {
        return output_failure(error);
    }
    written_ += data.size();
    if (owned_ && !stream_) {
        new_file_.written(written_);
    }
    return JobOutcome::success;
}

JobOutcome JobOutputFile::write_at(std::uint64_t offset, ByteView data) {
    const int error = device_->write_at(fd_, data, offset);
    return error == 0 ? JobOutcome::success : output_failure(error);
}

JobOutcome JobOutputFile::commit(JobProgress* progress) {
    if (!owned_) {
        return JobOutcome::success;
    }
    owned_ = false;
    if (stream_) {
        const int error = device_->close(std::exchange(fd_, -1));
        return error == 0 ? JobOutcome::success : output_failure(error);
    }
    fd_ = -1;
    const auto may_place = [progress] { return progress == nullptr || progress->begin_placing(); };
    const int error = new_file_.commit(ownership_, *device_, may_place);
    if (error != 0) {
        new_file_.discard(*device_);
        return error == commit_cancelled ? JobOutcome::cancelled : commit_failure(error, replace_);
    }
    return JobOutcome::success;
}

} // namespace vaultrix
