#pragma once

// Registry hives for tests, made here rather than copied from a Windows installation: an empty
// hive written from the published regf layout, filled through libhivex; and a Windows
// installation folder around a SOFTWARE hive.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// A hive with nothing but its root key, named `rootName`, in one 4 KiB bin.
std::string emptyHive(const std::string& rootName = "ROOT");
void writeEmptyHive(const std::filesystem::path& file, const std::string& rootName = "ROOT");

struct HiveEntry {
    std::string key;   // below the root, "Microsoft\\Windows\\CurrentVersion\\Run"; made where missing
    std::string name;  // empty: the default value; with no data either, only the key
    std::uint32_t type = 1;
    std::vector<std::uint8_t> data;
};

// Texts as the registry holds them: UTF-16LE with a final NUL.
std::vector<std::uint8_t> registryText(const std::string& utf8);
HiveEntry textEntry(std::string key, std::string name, const std::string& text);

// Adds the entries to the hive through libhivex and commits it in place; false where hivex fails.
bool fillHive(const std::filesystem::path& file, const std::vector<HiveEntry>& entries);

// Leaves the hive as Windows leaves one whose changes wait in its logs: the secondary sequence
// number behind the primary, the header's checksum made anew.
void markDirty(const std::filesystem::path& file);

// Damages a hive in place as no Windows writes one. `key` and `target` are paths from the root
// ("" for the root itself), as in HiveEntry. pointSubkeyAt turns the entry for `subkey` in the list
// of `key`'s subkeys to `target`: at `key` itself or at a key above it, the list loops.
// makeSubkeyListHoldItself turns the list into an index of lists whose one list is itself.
void pointSubkeyAt(const std::filesystem::path& file, const std::string& key, const std::string& subkey,
                   const std::string& target);
void makeSubkeyListHoldItself(const std::filesystem::path& file, const std::string& key);

// The keys of a Windows installation under `root`: Windows/System32/config/SOFTWARE holding the
// Run key and `entries`. The folder names are spelled as given.
void makeWindowsInstallation(const std::filesystem::path& root, const std::vector<HiveEntry>& entries = {},
                             const std::string& windowsName = "Windows");

inline const std::string RunKey = "Microsoft\\Windows\\CurrentVersion\\Run";

} // namespace testing_support
