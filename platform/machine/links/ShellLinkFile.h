#pragma once

// The shell link file format (MS-SHLLINK, the ".lnk" file): the header, a LinkInfo naming the target
// by its local path, and the string data. Plain bytes and host files; no Windows types.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

// Texts are UTF-8, the ANSI code page of this system. Times are FILETIME values (100 ns since 1601).
struct ShellLinkData {
    std::string targetPath; // a Windows path, "C:\Tools\Backup.Agent.exe"
    std::string description;
    std::string workingDirectory;
    std::string arguments;
    std::string iconLocation; // the file the icon is taken from, iconIndex its index there
    std::uint32_t fileAttributes = 0;
    std::uint64_t creationTime = 0;
    std::uint64_t accessTime = 0;
    std::uint64_t writeTime = 0;
    std::uint32_t fileSize = 0;
    std::int32_t iconIndex = 0;
    std::uint32_t showCommand = 1; // SW_SHOWNORMAL
    std::uint16_t hotKey = 0;

    bool operator==(const ShellLinkData&) const = default;
};

// The link file's bytes, or nullopt when a text is too long for the format's 16-bit counts. The
// target is named by a LinkInfo where its path is ASCII, else by an ID list with Unicode names,
// which readers whose ANSI code page is not UTF-8 (Wine) also resolve.
std::optional<std::vector<std::uint8_t>> encodeShellLink(const ShellLinkData& link);

// Reads what encodeShellLink writes and what other writers put in the same fields (ANSI or Unicode
// strings, an ID list, extra data blocks, which are skipped). nullopt for anything malformed.
std::optional<ShellLinkData> decodeShellLink(std::span<const std::uint8_t> bytes);

// Copies the attributes, times and size of an existing host file or folder into the header fields;
// leaves them zero when nothing exists there.
void describeTarget(const std::filesystem::path& hostTarget, ShellLinkData& link);

} // namespace machine
