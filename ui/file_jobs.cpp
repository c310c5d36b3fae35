#include "ui/file_jobs.h"

#include "jobs/des_check.h"
#include "jobs/file_transform.h"
#include "jobs/folder_run.h"
#include "jobs/job_messages.h"
#include "jobs/job_pipeline.h"
#include "jobs/output_naming.h"
#include "jobs/password_bytes.h"
#include "ui/folder_jobs.h"

#include <filesystem>
#include <new>
#include <string>
#include <system_error>

namespace vaultrix {
namespace {

// A path as the job tried it: relative paths are the working directory's, the folder the program
// was started in.
std::string absolute_path(std::string_view path) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    return error ? std::string(path) : absolute.string();
}

// One run of the job through the host. The host may run it off its user-interface thread; it
// returns once the job has, and passes on what the job threw (the job core itself returns every
// failure as an outcome).
JobOutcome run_job_once(host::Host& host, JobDirection direction, std::string_view source_path,
    const std::string& output_path, ByteView key, CipherAlgorithm algorithm, const host::ProgressTexts& progress_texts,
    bool content_check, JobFindings& findings) {
    JobProgress progress;
    auto outcome = JobOutcome::unexpected_error;
    try {
        host.run_with_progress(progress, progress_texts, [&] {
            // RC4 would turn a DES file into noise over a good output; vaultrix-cli refuses it too.
            const bool rc4_for_des_file = direction == JobDirection::decrypt && selects_rc4(algorithm)
                && file_opens_as_des_container(source_path, key);
            if (rc4_for_des_file) {
                outcome = JobOutcome::des_file_for_rc4;
                return;
            }
            PipelineSettings settings;
            settings.content_check = content_check;
            settings.findings = &findings;
            outcome = transform_stream(
                settings, direction, JobSource { source_path }, JobOutput { output_path }, key, algorithm, &progress);
        });
    } catch (const std::bad_alloc&) {
        outcome = JobOutcome::out_of_memory;
    } catch (...) {
        outcome = JobOutcome::unexpected_error;
    }
    return outcome;
}

void run_file_job(host::Host& host, JobDirection direction, std::string_view source_path,
    std::string_view output_folder, std::string_view password, CipherAlgorithm algorithm,
    const host::ProgressTexts& progress_texts, int language) {
    auto key = password_bytes(password);
    if (!key) {
        host.show_message(unusable_password_text(language));
        return;
    }
    if (names_folder(std::string(source_path))) {
        run_folder_job(host, direction, source_path, output_folder, *key, algorithm, progress_texts, language);
        return;
    }
    host.show_message(job_start_text(direction, language));
    const auto output_path = output_file_path(direction, output_folder_for(output_folder, source_path), source_path);
    JobFindings findings;
    auto outcome
        = run_job_once(host, direction, source_path, output_path, *key, algorithm, progress_texts, true, findings);
    // The job has stopped before the output got its name: the user may keep the result anyway,
    // which runs the job again without the check. No (the default) leaves everything as it was.
    if (outcome == JobOutcome::content_looks_random) {
        const auto question = keep_random_result_question(language);
        if (host.ask_yes_no(question.text, question.yes, question.no)) {
            outcome = run_job_once(
                host, direction, source_path, output_path, *key, algorithm, progress_texts, false, findings);
        }
    }
    key.reset(); // the key wipes itself as it goes
    const auto failed = failed_path(outcome);
    // The path a failure names, or the output a success wrote.
    const auto tried = failed == FailedPath::source                      ? absolute_path(source_path)
        : failed == FailedPath::output || outcome == JobOutcome::success ? absolute_path(output_path)
                                                                         : std::string();
    host.show_message(job_outcome_message(direction, outcome, language, tried, &findings));
}

} // namespace

void encrypt_file_job(host::Host& host, std::string_view source_path, std::string_view output_folder,
    std::string_view password, std::string_view confirmation, CipherAlgorithm algorithm,
    const host::ProgressTexts& progress_texts, int language) {
    if (password != confirmation) {
        host.show_message(password_mismatch_text(language));
        return;
    }
    run_file_job(
        host, JobDirection::encrypt, source_path, output_folder, password, algorithm, progress_texts, language);
}

void decrypt_file_job(host::Host& host, std::string_view source_path, std::string_view output_folder,
    std::string_view password, CipherAlgorithm algorithm, const host::ProgressTexts& progress_texts, int language) {
    run_file_job(
        host, JobDirection::decrypt, source_path, output_folder, password, algorithm, progress_texts, language);
}

} // namespace vaultrix
