#pragma once

// The open registry handles: a slot each, the handle's value the slot's place and a count of the
// slot's uses, so that a closed handle stays invalid while finding an open one costs no search.
// The values lie above 2^32, apart from the predefined keys. Bit 1 is a mark of the key's own:
// Windows sets it in every handle opened below HKEY_CLASSES_ROOT. Private to platform/win.

#include "win/Registry.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace win_registry {

template<typename Key>
class KeyHandles {
public:
    static constexpr std::uintptr_t Mark = 2;

    HKEY add(Key key, bool marked)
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
        s.tag = ((++s.uses) << 32) | (marked ? Mark : 0);
        s.key = std::move(key);
        return reinterpret_cast<HKEY>(s.tag | (slot << 2));
    }

    // A predefined key is never found: its low bits name a slot beyond any, or have bit 0 set.
    Key* find(HKEY handle)
    {
        const auto value = reinterpret_cast<std::uintptr_t>(handle);
        const std::size_t slot = (value & 0xFFFFFFFFu) >> 2;
        if (slot >= m_slots.size())
            return nullptr;
        Slot& s = m_slots[slot];
        return s.tag == (value & ~std::uintptr_t{ 0xFFFFFFFCu }) ? &s.key : nullptr;
    }

    // Every handle open now.
    std::vector<HKEY> openHandles() const
    {
        std::vector<HKEY> open;
        for (std::size_t slot = 0; slot < m_slots.size(); ++slot)
            if (m_slots[slot].tag != Closed)
                open.push_back(reinterpret_cast<HKEY>(m_slots[slot].tag | (slot << 2)));
        return open;
    }

    // Whether `handle` was open; it is not any more.
    bool remove(HKEY handle)
    {
        if (!find(handle))
            return false;
        const std::size_t slot = (reinterpret_cast<std::uintptr_t>(handle) & 0xFFFFFFFFu) >> 2;
        m_slots[slot].tag = Closed;
        m_slots[slot].key = Key{};
        m_free.push_back(slot);
        return true;
    }

private:
    // No handle's value but for its slot: those bits are clear in every one.
    static constexpr std::uintptr_t Closed = ~std::uintptr_t{ 0 };

    struct Slot {
        std::uintptr_t uses = 0;
        std::uintptr_t tag = Closed; // the open handle's value but for its slot
        Key key;
    };
    std::vector<Slot> m_slots;
    std::vector<std::size_t> m_free;
};

} // namespace win_registry
