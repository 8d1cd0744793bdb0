#pragma once

// The types of registry values, by the numbers Windows gives them.

#include <cstdint>

namespace machine::registry_type {

inline constexpr std::uint32_t None = 0;          // REG_NONE
inline constexpr std::uint32_t String = 1;        // REG_SZ
inline constexpr std::uint32_t ExpandString = 2;  // REG_EXPAND_SZ
inline constexpr std::uint32_t Binary = 3;        // REG_BINARY
inline constexpr std::uint32_t Dword = 4;         // REG_DWORD, little-endian
inline constexpr std::uint32_t DwordBigEndian = 5; // REG_DWORD_BIG_ENDIAN
inline constexpr std::uint32_t Link = 6;          // REG_LINK
inline constexpr std::uint32_t MultiString = 7;   // REG_MULTI_SZ
inline constexpr std::uint32_t Qword = 11;        // REG_QWORD

// The types whose data is UTF-16 text.
constexpr bool isText(std::uint32_t type)
{
    return type == String || type == ExpandString || type == MultiString;
}

} // namespace machine::registry_type
