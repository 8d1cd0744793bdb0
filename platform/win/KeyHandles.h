#pragma once

// The open registry handles of one store of keys: a slot each, the handle's value the slot's place
// and a count of the slot's uses, so that a closed handle stays invalid while finding an open one
// costs no search. The values lie above 2^32, apart from the predefined keys; each table has its
// own mark in bit 1, so that the tables' handles never equal each other's. Private to platform/win.

#include "win/Registry.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace win_registry {

template<typename Key>
class KeyHandles {
public:
    constexpr explicit KeyHandles(unsigned mark) : m_mark(mark ? 2u : 0u) {}

    HKEY add(Key key)
    {
        std::size_t slot;
        if (!m_free.empty()) {
            slot = m_free.back();
            m_free.pop_back();
        } else {
            slot = m_slots.size();
            m_slots.emplace_back();
        }
        Slot& s = m_slots[slot];
        ++s.generation;
        s.open = true;
        s.key = std::move(key);
        return reinterpret_cast<HKEY>((static_cast<std::uintptr_t>(s.generation) << 32) | (slot << 2) | m_mark);
    }

    // A predefined key is never found: its low bits are a mark no table has, or a slot beyond any.
    Key* find(HKEY handle)
    {
        const auto value = reinterpret_cast<std::uintptr_t>(handle);
        const std::size_t slot = (value & 0xFFFFFFFFu) >> 2;
        if ((value & 3) != m_mark || slot >= m_slots.size())
            return nullptr;
        Slot& s = m_slots[slot];
        return s.open && s.generation == (value >> 32) ? &s.key : nullptr;
    }

    // Whether `handle` was open; it is not any more.
    bool remove(HKEY handle)
    {
        if (!find(handle))
            return false;
        const std::size_t slot = (reinterpret_cast<std::uintptr_t>(handle) & 0xFFFFFFFFu) >> 2;
        m_slots[slot].open = false;
        m_slots[slot].key = Key{};
        m_free.push_back(slot);
        return true;
    }

private:
    struct Slot {
        std::uintptr_t generation = 0; // from 1 on
        bool open = false;
        Key key;
    };
    std::uintptr_t m_mark;
    std::vector<Slot> m_slots;
    std::vector<std::size_t> m_free;
};

} // namespace win_registry
