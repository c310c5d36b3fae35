#include "ui/file_jobs.h"

#include "jobs/des_check.h"
#include "jobs/file_transform.h"
#include "jobs/job_messages.h"
#include "jobs/output_naming.h"
#include "jobs/password_bytes.h"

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

void run_file_job(host::Host& host, JobDirection direction, std::string_view source_path,
    std::string_view output_folder, std::string_view password, CipherAlgorithm algorithm,
    const host::ProgressTexts& progress_texts, int language) {
    auto key = password_bytes(password);
    if (!key) {
        host.show_message(unusable_password_text(language));
        return;
    }
    host.show_message(job_start_text(direction, language));
    const auto output_path = output_file_path(direction, output_folder_for(output_folder, source_path), source_path);
    // The host may run this off its user-interface thread; it returns once the job has, and
    // passes on what the job threw (the job core itself returns every failure as an outcome).
    JobProgress progress;
    auto outcome = JobOutcome::unexpected_error;
    try {
        host.run_with_progress(progress, progress_texts, [&] {
            // RC4 would turn a DES file into noise over a good output; vaultrix-cli refuses it too.
            const bool rc4_for_des_file = direction == JobDirection::decrypt && selects_rc4(algorithm)
                && file_opens_as_des_container(source_path, *key);
            outcome = rc4_for_des_file
                ? JobOutcome::des_file_for_rc4
                : transform_file(direction, source_path, output_path, *key, algorithm, &progress);
        });
    } catch (const std::bad_alloc&) {
        outcome = JobOutcome::out_of_memory;
    } catch (...) {
        outcome = JobOutcome::unexpected_error;
    }
    key.reset(); // the key wipes itself as it goes
    const auto failed = failed_path(outcome);
    // The path a failure names, or the output a success wrote.
    const auto tried = failed == FailedPath::source                               ? absolute_path(source_path)
        : failed == FailedPath::output || outcome == JobOutcome::success ? absolute_path(output_path)
                                                                          : std::string();
    host.show_message(job_outcome_message(direction, outcome, language, tried));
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
