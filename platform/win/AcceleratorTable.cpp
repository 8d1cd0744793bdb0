#include "win/HandleSet.h"
#include "win/WinUser.h"

#include <algorithm>
#include <vector>

namespace {

struct AcceleratorTable {
    std::vector<ACCEL> entries;
};

win::detail::HandleSet<AcceleratorTable>& tables()
{
    static win::detail::HandleSet<AcceleratorTable> set;
    return set;
}

AcceleratorTable* tableOf(HACCEL hAccel)
{
    return tables().find(reinterpret_cast<HANDLE>(hAccel));
}

} // namespace

HACCEL CreateAcceleratorTableA(LPACCEL paccel, int cAccel)
{
    if (!paccel || cAccel <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* table = new AcceleratorTable{std::vector<ACCEL>(paccel, paccel + cAccel)};
    tables().add(table);
    return reinterpret_cast<HACCEL>(table);
}

BOOL DestroyAcceleratorTable(HACCEL hAccel)
{
    AcceleratorTable* table = tables().take(reinterpret_cast<HANDLE>(hAccel));
    delete table;
    return table != nullptr;
}

int CopyAcceleratorTableA(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries)
{
    const AcceleratorTable* table = tableOf(hAccelSrc);
    if (!table) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const int size = static_cast<int>(table->entries.size());
    if (!lpAccelDst)
        return size;
    const int n = std::clamp(cAccelEntries, 0, size);
    std::copy_n(table->entries.begin(), n, lpAccelDst);
    return n;
}
