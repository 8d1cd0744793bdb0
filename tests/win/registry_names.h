#pragma once

// The names a key's enumeration hands out, in order: its subkeys' or its values'.

#include "win/Registry.h"

#include <string>
#include <vector>

namespace testing_support {

enum class Names { Subkeys, Values };

inline std::vector<std::string> namesOf(HKEY key, Names which)
{
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name;
        LONG result = which == Names::Subkeys ? RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr)
                                              : RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS)
            return names;
        names.emplace_back(name, length);
    }
}

} // namespace testing_support
