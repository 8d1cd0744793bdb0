#pragma once

// Windows' FILETIME (100 ns ticks since 1601-01-01 UTC) and the host's Unix time.

#include <cstdint>
#include <ctime>

namespace machine {

inline constexpr std::int64_t SecondsFrom1601To1970 = 11644473600;
inline constexpr std::uint64_t TicksPerSecond = 10000000;

// Times before 1601 have no FILETIME: they give 0.
constexpr std::uint64_t fileTimeFromUnix(std::int64_t seconds, long nanoseconds = 0)
{
    const std::int64_t since1601 = seconds + SecondsFrom1601To1970;
    if (since1601 < 0)
        return 0;
    return static_cast<std::uint64_t>(since1601) * TicksPerSecond + static_cast<std::uint64_t>(nanoseconds) / 100;
}

inline std::uint64_t fileTimeFromUnix(const timespec& time)
{
    return fileTimeFromUnix(static_cast<std::int64_t>(time.tv_sec), time.tv_nsec);
}

// Whole seconds, rounded down; before 1970 negative.
constexpr std::int64_t unixFromFileTime(std::uint64_t fileTime)
{
    return static_cast<std::int64_t>(fileTime / TicksPerSecond) - SecondsFrom1601To1970;
}

} // namespace machine
