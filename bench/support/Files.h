#pragma once

#include <filesystem>
#include <string>

namespace bench_support {

// The file read as a program that reads it once would: open, size, read; throws when it cannot.
std::string readWhole(const std::filesystem::path& file);

// The least a durable change of file costs: read it, write copy.tmp beside it, flush that, rename
// it to copy.reg and flush the folder. False when a step fails.
bool copyDurably(const std::filesystem::path& file);

// count empty files made in folder, each named by the printf format with its number from 0.
void makeEmptyFiles(const std::filesystem::path& folder, int count, const char* format);

} // namespace bench_support
