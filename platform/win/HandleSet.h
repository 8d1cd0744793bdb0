#pragma once

// The objects behind the handles one kind of function gave out and has not ended yet, so that
// a stale or foreign handle is told apart from a live one instead of being dereferenced.

#include "win/WinTypes.h"

#include <mutex>
#include <unordered_set>

namespace win::detail {

template<typename T>
class HandleSet {
public:
    void add(T* object)
    {
        std::lock_guard lock(m_mutex);
        m_live.insert(object);
    }

    // The object behind handle while it is live, else nullptr.
    T* find(HANDLE handle) const
    {
        std::lock_guard lock(m_mutex);
        auto found = m_live.find(static_cast<T*>(handle));
        return found == m_live.end() ? nullptr : *found;
    }

    // As find, and the handle is no longer live: the caller now owns the object.
    T* take(HANDLE handle)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_live.find(static_cast<T*>(handle));
        if (found == m_live.end())
            return nullptr;
        T* object = *found;
        m_live.erase(found);
        return object;
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_set<T*> m_live;
};

} // namespace win::detail
