/*
 * Decrypts each source of a job into the null device and prints what was found. test_sources opens
 * that device once and lends its descriptor to test_one, whose outcome and findings test_finding
 * puts into words. A source that fails does not stop the ones after it, but it does decide the
 * exit status.
 */
#include "cli/source_test.h"

#include "cli/cli_run.h"
#include "cli/report_lines.h"
#include "jobs/des_check.h"
#include "jobs/file_transform.h"
#include "jobs/job_pipeline.h"

#include "platform/file_handle.h"
#include "platform/paths.h"
#include "platform/terminal.h"

#include <ostream>

namespace vaultrix::cli {
namespace {

struct Tested {
    JobOutcome outcome = JobOutcome::success;
    JobFindings findings;
};

Tested test_one(const CliJob& job, const std::string& source_name, int nowhere, ByteView key) {
    const bool from_standard_input = source_name == standard_stream;
    Tested tested;
    // Runs before any RC4 decryption, so a file that opens as DES is reported as such and not as
    // noise.
    if (selects_rc4(job.algorithm) && job.des_check) {
        FileDescriptor source;
        if (from_standard_input) {
            source = FileDescriptor(duplicate_descriptor(standard_input));
        } else {
            open_for_reading(source_name, source);
        }
        // A source that could not be opened skips this check and goes on to transform_stream,
        // whose outcome is then the one reported.
        if (source.valid() && opens_as_des_container(source.get(), key)) {
            tested.outcome = JobOutcome::des_file_for_rc4;
            return tested;
        }
    }
    JobSource source = std::string_view(source_name);
    if (from_standard_input) {
        source = SourceDescriptor { standard_input };
    }
    PipelineSettings settings;
    settings.content_check = true;
    settings.describe_content = true;
    settings.findings = &tested.findings;
    tested.outcome = transform_stream(
        settings, JobDirection::decrypt, source, OutputDescriptor { nowhere }, key, job.algorithm, nullptr);
    return tested;
}

} // namespace

int test_sources(const CliJob& job, ByteView key, std::ostream& out) {
    FileDescriptor nowhere;
    open_null_device(nowhere);
    bool all_right = true;
    for (const auto& source : job.sources) {
        PlannedJob planned;
        planned.source = source;
        // Without the null device no source is read: each is reported as write_failed.
        const auto tested
            = nowhere.valid() ? test_one(job, source, nowhere.get(), key) : Tested { JobOutcome::write_failed, {} };
        const bool right = tested.outcome == JobOutcome::success;
        all_right = all_right && right;
        // Quiet drops only the lines of sources that passed.
        if (!(right && job.quiet)) {
            out << shown_source(planned) << ": "
                << test_finding(selects_rc4(job.algorithm), tested.outcome, tested.findings) << '\n';
        }
    }
    out << std::flush;
    return all_right ? exit_success : exit_failure;
}

} // namespace vaultrix::cli
