/*
 * Packs each PlannedJob into a small Row whose paths are places in TextBlocks, and unpacks it
 * again on request. An output that its FolderTree can reproduce is marked made_from_tree instead
 * of being stored. A job's tree must therefore be in `trees` before the job is added, and what its
 * output is made from must not change afterwards.
 */
#include "cli/planned_jobs.h"

#include "jobs/folder_run.h"
#include "platform/paths.h"

#include <cstring>

namespace vaultrix::cli {

std::uint32_t TextBlocks::add(std::string_view text) {
    // `used_` starts at block_size, so the first text also opens a block. A text and its ending
    // zero must fit in one block.
    if (used_ + text.size() + 1 > block_size) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(block_size));
        used_ = 0;
    }
    char* place = blocks_.back().get() + used_;
    std::memcpy(place, text.data(), text.size());
    place[text.size()] = '\0';
    // The block's index goes in the high 16 bits and the offset in the low 16: offset 300 in the
    // third block is 2 * 65536 + 300 = 131372.
    const auto at = static_cast<std::uint32_t>(((blocks_.size() - 1) << 16) | used_);
    used_ += text.size() + 1;
    return at;
}

std::string_view TextBlocks::at(std::uint32_t place) const {
    return std::string_view(blocks_[place >> 16].get() + (place & 0xffff));
}

void PlannedJobs::add(const PlannedJob& job) {
    Row row {};
    row.size = job.size;
    row.source_at = texts_.add(job.source);
    row.tree = job.tree;
    row.relative_start = static_cast<std::uint16_t>(job.relative_start);
    row.problem = job.problem;
    row.refusal = static_cast<std::uint8_t>(job.refusal);
    row.resumable = job.resumable;
    row.stream = job.stream;
    // no_tree is tested first because it is no index into `trees`. An output that differs from the
    // tree's result is stored as given. tree_output reads `tree` and `relative_start`, so both are
    // set above.
    row.output_at
        = job.tree != no_tree && tree_output(row, job.source) == job.output ? made_from_tree : texts_.add(job.output);
    rows_.push_back(row);
}

std::string PlannedJobs::tree_output(const Row& row, std::string_view source) const {
    const auto& tree = trees[row.tree];
    // The clamp keeps substr from throwing when the start lies past the end.
    const auto relative = source.substr(std::min<std::size_t>(row.relative_start, source.size()));
    const auto folder = mirrored_folder(relative);
    std::string base = tree.output_root ? *tree.output_root : tree.source_root;
    if (!folder.empty()) {
        base.append(1, preferred_separator()).append(folder);
    }
    return output_file_path(direction_, base, relative, naming_);
}

PlannedJob PlannedJobs::operator[](std::size_t index) const {
    const auto& row = rows_[index];
    PlannedJob job;
    job.source = std::string(texts_.at(row.source_at));
    job.output = row.output_at == made_from_tree ? tree_output(row, job.source) : std::string(texts_.at(row.output_at));
    job.problem = row.problem;
    job.refusal = static_cast<JobOutcome>(row.refusal);
    job.size = row.size;
    job.tree = row.tree;
    job.relative_start = row.relative_start;
    job.resumable = row.resumable;
    job.stream = row.stream;
    return job;
}

} // namespace vaultrix::cli
