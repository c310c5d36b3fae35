// Whether secret bytes reach freed memory. A program that compiles freed_memory_watch.cpp into
// itself replaces operator new and delete: every block it gives back is looked at as it goes,
// before the allocator has it, so nothing freed is ever read.
#pragma once

#include <functional>
#include <string>

namespace test_support {

// Whether a block freed while `work` runs held `mark`.
bool leaves_in_freed_memory(const std::string& mark, const std::function<void()>& work);

} // namespace test_support
