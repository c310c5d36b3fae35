#include "ui/folder_jobs.h"

#include "jobs/des_check.h"
#include "jobs/file_transform.h"
#include "jobs/folder_run.h"
#include "jobs/job_messages.h"
#include "jobs/job_pipeline.h"

#include <array>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vaultrix {
namespace {

// The message names this many failures at most; the rest are counted.
constexpr std::size_t failures_named = 5;

std::string absolute_path(std::string_view path) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    return error ? std::string(path) : absolute.string();
}

// The box's folder as the walk takes it: absolute, so that every path a message names is, and
// without the slashes after its name.
std::string walk_root(std::string_view folder) {
    auto root = absolute_path(folder);
    while (root.size() > 1 && root.ends_with('/')) {
        root.pop_back();
    }
    return root;
}

std::size_t language_slot(int language) {
    return language >= 0 && language < window_languages ? static_cast<std::size_t>(language) : 0;
}

// A file the run takes.
struct RunFile {
    std::string source;
    std::string output;
    std::string folder_below_root; // of its output, below the output folder
    std::uint64_t size = 0;
};

// A failure the message names: why, in the interface language, and the path it concerns.
struct RunFailure {
    std::string reason;
    std::string path;
};

std::string_view walk_notice_reason(WalkNotice notice, int language) {
    static constexpr std::array<std::array<std::string_view, window_languages>, 3> reasons { {
        { "无法读取文件夹。", "無法讀取資料夾。", "The folder cannot be read." },
        { "文件夹包含它自身（绑定挂载？），不再进入。", "資料夾包含它自身（綁定掛載？），不再進入。",
            "The folder holds itself (a bind mount?); it was not entered again." },
        { "路径超过了系统允许的长度，不进入。", "路徑超過了系統允許的長度，不進入。",
            "The path is longer than the system allows; it was not entered." },
    } };
    const std::size_t row = notice == WalkNotice::loop ? 1 : notice == WalkNotice::too_deep ? 2 : 0;
    return reasons[row][language_slot(language)];
}

// Gathers the files of the tree; folders that cannot be read are failures, links and special
// files are left out as vaultrix-cli -r leaves them.
class WindowWalk final : public FolderRunVisitor {
public:
    WindowWalk(std::vector<RunFile>& files, std::vector<RunFailure>& failures, std::size_t& failed, int language)
        : files_(files)
        , failures_(failures)
        , failed_(failed)
        , language_(language) { }

    void file(const FolderRunFile& file) override {
        files_.push_back({ std::string(file.source), std::string(file.output),
            std::string(mirrored_folder(file.relative)), file.entry.size });
    }

    void notice(std::string_view path, WalkNotice notice, int /*error*/) override {
        const bool failure
            = notice == WalkNotice::unreadable || notice == WalkNotice::loop || notice == WalkNotice::too_deep;
        if (!failure) {
            return;
        }
        ++failed_;
        if (failures_.size() < failures_named) {
            failures_.push_back({ std::string(walk_notice_reason(notice, language_)), std::string(path) });
        }
    }

private:
    std::vector<RunFile>& files_;
    std::vector<RunFailure>& failures_;
    std::size_t& failed_;
    int language_;
};

// One file's job: the checks of the single file's job but the question, which a run of many
// files cannot ask for each one (a result that looks random is a failure and writes nothing).
JobOutcome run_one_file(JobDirection direction, const RunFile& file, ByteView key, CipherAlgorithm algorithm,
    JobProgress& progress, JobFindings& findings) {
    try {
        if (direction == JobDirection::decrypt && selects_rc4(algorithm)
            && file_opens_as_des_container(file.source, key)) {
            return JobOutcome::des_file_for_rc4;
        }
        PipelineSettings settings;
        settings.content_check = true;
        settings.findings = &findings;
        // An output that appears meanwhile is left as it is, as vaultrix-cli -r leaves it.
        return transform_stream(settings, direction, JobSource { std::string_view(file.source) },
            JobOutput { OutputPath { file.output, false, false } }, key, algorithm, &progress);
    } catch (const std::bad_alloc&) {
        return JobOutcome::out_of_memory;
    } catch (...) {
        return JobOutcome::unexpected_error;
    }
}

std::string failure_reason(JobOutcome outcome, const JobFindings& findings, int language) {
    if (outcome == JobOutcome::source_incomplete && findings.bytes_expected > 0) {
        return window_incomplete_reason(findings.bytes_held, findings.bytes_expected, language);
    }
    return std::string(window_failure_reason(outcome, language));
}

// "无法读取源文件：/home/u/a/x.txt": the reason's full stop gives way to a colon and the path,
// as in the single file's message.
std::string failure_line(const RunFailure& failure, int language) {
    const bool english = language == window_languages - 1;
    std::string_view reason = failure.reason;
    const std::string_view stop = english ? "." : "。";
    if (reason.ends_with(stop)) {
        reason.remove_suffix(stop.size());
    }
    return std::string(reason).append(english ? ": " : "：").append(failure.path);
}

std::string more_failures_line(std::size_t more, int language) {
    const auto n = std::to_string(more);
    switch (language_slot(language)) {
    case 1:
        return "……另有 " + n + " 個失敗";
    case 2:
        return "… and " + n + " more failed";
    default:
        return "……另有 " + n + " 个失败";
    }
}

std::string run_message(
    JobDirection direction, const FolderRunCounts& counts, const std::vector<RunFailure>& failures, int language) {
    const bool ok = counts.failed == 0 && counts.not_done == 0;
    // The single file's first line: its outcome message without a path.
    const auto first = job_outcome_message(direction, ok ? JobOutcome::success : JobOutcome::write_failed, 0);
    std::string message(std::string_view(first).substr(0, first.find('\n')));
    message.append(1, '\n').append(folder_run_counts_text(direction, counts, language));
    for (const auto& failure : failures) {
        message.append(1, '\n').append(failure_line(failure, language));
    }
    if (counts.failed > failures.size()) {
        message.append(1, '\n').append(more_failures_line(counts.failed - failures.size(), language));
    }
    return message;
}

} // namespace

std::string folder_run_counts_text(JobDirection direction, const FolderRunCounts& counts, int language) {
    const bool encrypt = direction == JobDirection::encrypt;
    const auto done = std::to_string(counts.done);
    const auto skipped = std::to_string(counts.skipped);
    const auto failed = std::to_string(counts.failed);
    const auto not_done = std::to_string(counts.not_done);
    std::string text;
    switch (language_slot(language)) {
    case 1:
        text = (encrypt ? "已加密 " : "已解密 ") + done + " 個，略過 " + skipped + " 個（輸出已存在），失敗 " + failed
            + " 個";
        if (counts.not_done > 0) {
            text += "；已取消，未處理 " + not_done + " 個";
        }
        return text;
    case 2:
        text = done + (encrypt ? " encrypted, " : " decrypted, ") + skipped + " skipped (output exists), " + failed
            + " failed";
        if (counts.not_done > 0) {
            text += "; cancelled, " + not_done + " not done";
        }
        return text;
    default:
        text = (encrypt ? "已加密 " : "已解密 ") + done + " 个，跳过 " + skipped + " 个（输出已存在），失败 " + failed
            + " 个";
        if (counts.not_done > 0) {
            text += "；已取消，未处理 " + not_done + " 个";
        }
        return text;
    }
}

std::string folder_run_empty_text(JobDirection direction, int language) {
    if (direction == JobDirection::encrypt) {
        return window_message("文件夹中没有可加密的文件。",
            { "", "資料夾中沒有可加密的檔案。", "The folder holds no file to encrypt." }, language);
    }
    return window_message("文件夹中没有可解密的文件（名称以“加密过的”开头的文件）。",
        { "", "資料夾中沒有可解密的檔案（名稱以「加密过的」開頭的檔案）。",
            "The folder holds no file to decrypt (files whose names begin with 加密过的)." },
        language);
}

void run_folder_job(host::Host& host, JobDirection direction, std::string_view folder, std::string_view output_folder,
    ByteView key, CipherAlgorithm algorithm, const host::ProgressTexts& progress_texts, int language) {
    const auto root = walk_root(folder);
    const std::optional<std::string> output_root
        = output_folder.empty() ? std::nullopt : std::optional<std::string>(walk_root(output_folder));
    std::vector<RunFile> files;
    std::vector<RunFailure> failures;
    FolderRunCounts counts;
    const FolderRunRules rules { direction, false, DecryptNaming::add_prefix };

    // A large tree takes a moment to walk: the window keeps painting meanwhile.
    JobProgress walk_progress;
    bool walked = true;
    try {
        host.run_with_progress(walk_progress, progress_texts, [&] {
            WindowWalk walk(files, failures, counts.failed, language);
            if (walk_folder_run(root, output_root, rules, walk) != WalkStart::walked) {
                walk.notice(root, WalkNotice::unreadable, 0);
            }
        });
    } catch (...) {
        walked = false;
    }
    if (walk_progress.stop_requested()) {
        return; // cancelled before anything started
    }
    if (!walked || files.empty()) {
        std::string message = folder_run_empty_text(direction, language);
        for (const auto& failure : failures) {
            message.append(1, '\n').append(failure_line(failure, language));
        }
        host.show_message(message);
        return;
    }

    host.show_message(job_start_text(direction, language));
    std::uint64_t bytes = 0;
    for (const auto& file : files) {
        bytes += file.size;
    }
    JobProgress progress;
    progress.begin_run(files.size(), bytes);
    MirroredFolders made_folders;
    std::size_t next = 0;
    const auto fail = [&](JobOutcome outcome, const JobFindings& findings, const RunFile& file) {
        ++counts.failed;
        if (failures.size() < failures_named) {
            const bool names_output = failed_path(outcome) == FailedPath::output;
            failures.push_back(
                { failure_reason(outcome, findings, language), names_output ? file.output : file.source });
        }
    };
    const auto work = [&] {
        for (; next < files.size() && !progress.stop_requested(); ++next) {
            const auto& file = files[next];
            if (folder_run_output_exists(file.output)) {
                ++counts.skipped;
                progress.finish_run_file(file.size);
                continue;
            }
            JobFindings findings;
            auto outcome = JobOutcome::success;
            if (output_root) {
                outcome = made_folders.make(root, *output_root, file.folder_below_root);
            }
            if (outcome == JobOutcome::success) {
                outcome = run_one_file(direction, file, key, algorithm, progress, findings);
            }
            if (outcome == JobOutcome::cancelled) {
                break; // nothing of it was written: it counts among the files not done
            }
            if (outcome == JobOutcome::success) {
                ++counts.done;
            } else {
                fail(outcome, findings, file);
            }
            progress.finish_run_file(file.size);
        }
    };
    try {
        host.run_with_progress(progress, progress_texts, work);
    } catch (const std::bad_alloc&) {
        if (next < files.size()) {
            fail(JobOutcome::out_of_memory, {}, files[next++]);
        }
    } catch (...) {
        if (next < files.size()) {
            fail(JobOutcome::unexpected_error, {}, files[next++]);
        }
    }
    counts.not_done = files.size() - next;
    host.show_message(run_message(direction, counts, failures, language));
}

} // namespace vaultrix
