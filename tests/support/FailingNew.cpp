#include "FailingNew.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// 0 stands for any size.
std::atomic<std::size_t> g_failSize{0};
std::atomic<int> g_failAt{0};
std::atomic<int> g_seen{0};
std::atomic<std::size_t> g_recordSize{0};
std::atomic<std::vector<void*>*> g_recorded{nullptr};

bool dueToFail(std::size_t size)
{
    if (g_failAt.load() <= 0)
        return false;
    const std::size_t failSize = g_failSize.load();
    if (failSize != 0 && size != failSize)
        return false;
    if (++g_seen != g_failAt.load())
        return false;
    g_failAt = 0;
    return true;
}

void record(std::size_t size, void* p)
{
    std::vector<void*>* recorded = g_recorded.load();
    if (recorded && size == g_recordSize.load() && recorded->size() < recorded->capacity())
        recorded->push_back(p);
}

} // namespace

void* operator new(std::size_t size)
{
    for (;;) {
        if (!dueToFail(size)) {
            if (void* p = std::malloc(size ? size : 1)) {
                record(size, p);
                return p;
            }
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace testing_support {

void failNextAllocation()
{
    failAllocation(0, 1);
}

void failAllocation(std::size_t size, int which)
{
    g_failAt = 0;
    g_failSize = size;
    g_seen = 0;
    g_failAt = which;
}

bool allocationFailurePending()
{
    return g_failAt.load() > 0;
}

void recordAllocations(std::size_t size, std::vector<void*>* into)
{
    g_recordSize = size;
    g_recorded = into;
}

} // namespace testing_support
