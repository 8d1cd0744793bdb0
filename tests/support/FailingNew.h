#pragma once

// Allocations made to fail on purpose. Linking pellomarch_test_failing_new replaces the global
// operator new of the whole test binary with one that, where a failure is due, asks the
// new-handler (the class library's, which throws CMemoryException*) as the standard one does.

#include <cstddef>
#include <vector>

namespace testing_support {

// The next allocation of any size fails.
void failNextAllocation();

// The which-th allocation (from 1) of exactly size bytes from now on fails.
void failAllocation(std::size_t size, int which);

// True while a failure asked for has not been reached yet.
bool allocationFailurePending();

// While into is set, the addresses of the allocations of size bytes are added to it, as far as
// its capacity allows (so that recording never allocates).
void recordAllocations(std::size_t size, std::vector<void*>* into);

} // namespace testing_support
