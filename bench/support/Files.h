#pragma once

#include <filesystem>
#include <cstddef>
#include <string>

namespace bench_support {

// The file read as a program that reads it once would: open, size, read; throws when it cannot.
std::string readWhole(const std::filesystem::path& file);

// The least a durable change of file costs: read it, write copy.tmp beside it, flush that, rename
// it to copy.reg and flush the folder. False when a step fails.
bool copyDurably(const std::filesystem::path& file);
// The same from bytes kept in memory, as a program that holds the file's contents would save it.
bool writeDurably(const std::filesystem::path& file, const std::string& bytes);

// The floors of a first listing of a registry file: the file read and walked line by line,
// recording where each key's line is (its count returned); and the file read and searched for
// one key's line (its offset returned, or npos).
std::size_t readAndWalkKeyLines(const std::filesystem::path& file);
std::size_t readAndFindLine(const std::filesystem::path& file, const std::string& line);

// text, a registry file as Wine writes it, with `lines` put first among its Run key's values (after
// the key's line and its time stamp); throws where the text has no Run key.
std::string withRunValues(std::string text, const std::string& lines);

// file made to hold bytes through a new file renamed over it, as another program's save leaves it
// (a new inode, so that whoever keeps the old contents sees the change); throws when it cannot.
void replaceFile(const std::filesystem::path& file, const std::string& bytes);

// count empty files made in folder, each named by the printf format with its number from 0.
void makeEmptyFiles(const std::filesystem::path& folder, int count, const char* format);

} // namespace bench_support
