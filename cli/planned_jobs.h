// The jobs of one call, held compactly: a folder run of 100,000 files keeps each source's path
// once, in blocks, and a few numbers beside it; the output path of a folder run's file is made
// again from its tree when it is asked for. A job is handed out whole, as a PlannedJob value.
#pragma once

#include "jobs/job_types.h"
#include "jobs/output_naming.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaultrix::cli {

// What keeps one source's job from starting; the others still run.
enum class SourceProblem : std::uint8_t {
    none,
    source_missing, // no such file (or a path through a non-folder)
    source_not_permitted, // it exists but may not be read
    output_exists, // the output file is there and --force was not given
    output_is_folder, // the output path names a folder, which no job replaces
    output_folder_missing, // the folder the output would go into does not exist
    output_folder_not_folder, // what stands at the output folder's path is a file, not a folder
    output_refused, // the job would refuse the output (another user's link or FIFO in /tmp): `refusal` says why
    output_name_too_long, // the output's name, with its prefix, is longer than a file name can be
};

inline constexpr std::uint32_t no_tree = UINT32_MAX;

// A source folder of a folder run and where its mirrored tree goes.
struct FolderTree {
    std::string source_root; // as given; the folders below it lend their modes to the mirrored ones
    std::optional<std::string> output_root; // --output-folder; absent: each output beside its source
    std::string resolved_root; // the root the outputs go under, links resolved; found when first needed
};

struct PlannedJob {
    std::string source; // as given; "-" is standard input
    std::string output; // the output path; "-" is standard output
    SourceProblem problem = SourceProblem::none;
    JobOutcome refusal = JobOutcome::success; // with SourceProblem::output_refused
    std::uint64_t size = 0; // the source's size when it is a regular file, else 0
    std::uint32_t tree = no_tree; // the FolderTree of a file a folder run took
    // Where the source's path below its tree's root starts, in `source`.
    std::uint32_t relative_start = 0;
    // A folder run's job: an output that exists is skipped and counted, not refused.
    bool resumable = false;
    bool stream = false; // read to its end as a stream: standard input, or a FIFO (a shell's <(...))
};

// A folder run's job skipped because its output exists.
inline bool skipped_as_done(const PlannedJob& planned) {
    return planned.resumable && planned.problem == SourceProblem::output_exists;
}

// Zero-terminated texts in blocks that never move, each found again by a 32-bit place.
class TextBlocks {
public:
    std::uint32_t add(std::string_view text);
    std::string_view at(std::uint32_t place) const;

private:
    static constexpr std::size_t block_size = std::size_t { 1 } << 16; // more than the longest path
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = block_size; // in the last block
};

class PlannedJobs {
public:
    PlannedJobs(JobDirection direction = JobDirection::encrypt, DecryptNaming naming = DecryptNaming::add_prefix)
        : direction_(direction)
        , naming_(naming) { }

    std::vector<FolderTree> trees;

    // Adds `job`; the output of a job in a tree is not kept but made again from the tree.
    void add(const PlannedJob& job);

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    PlannedJob operator[](std::size_t index) const;
    PlannedJob front() const { return (*this)[0]; }

    // Parts of a job without making its paths.
    std::uint64_t source_size(std::size_t index) const { return rows_[index].size; }
    SourceProblem problem(std::size_t index) const { return rows_[index].problem; }
    void set_problem(std::size_t index, SourceProblem problem, JobOutcome refusal = JobOutcome::success) {
        rows_[index].problem = problem;
        rows_[index].refusal = static_cast<std::uint8_t>(refusal);
    }

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = PlannedJob;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = PlannedJob;
        Iterator(const PlannedJobs& jobs, std::size_t index)
            : jobs_(&jobs)
            , index_(index) { }
        PlannedJob operator*() const { return (*jobs_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        Iterator operator++(int) {
            auto before = *this;
            ++index_;
            return before;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        const PlannedJobs* jobs_;
        std::size_t index_;
    };
    Iterator begin() const { return { *this, 0 }; }
    Iterator end() const { return { *this, size() }; }

private:
    static constexpr std::uint32_t made_from_tree = UINT32_MAX;
    struct Row {
        std::uint64_t size;
        std::uint32_t source_at;
        std::uint32_t output_at; // made_from_tree: no output kept
        std::uint32_t tree;
        std::uint16_t relative_start;
        SourceProblem problem;
        std::uint8_t refusal; // a JobOutcome
        bool resumable : 1;
        bool stream : 1;
    };

    std::string tree_output(const Row& row, std::string_view source) const;

    JobDirection direction_;
    DecryptNaming naming_;
    TextBlocks texts_;
    std::deque<Row> rows_; // in blocks too: growing never copies them all
};

} // namespace vaultrix::cli
