// Maps Windows paths to a small machine on disk and back. A path never leads outside the folders of
// the drives; an entry found maps back to a Windows path (long and short) that finds the same
// entry; a host name shown as a Windows name turns back into the same host name.

#include "machine/paths/Drives.h"
#include "machine/root/MachineRoot.h"
#include "machine/paths/PathMapping.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, std::string_view input, const std::string& detail = {})
{
    std::fprintf(stderr, "paths fuzzer: %s\ninput: %.*s\n%s\n", what, static_cast<int>(input.size()), input.data(), detail.c_str());
    std::abort();
}

// A machine as we create it, with names that a Windows name cannot hold, names that share a short
// form, links that lead nowhere, and a drive that is missing.
const machine::MachineRoot& fixture()
{
    static const machine::MachineRoot* root = [] {
        std::string pattern = (fs::temp_directory_path() / "pellomarch-fuzz-paths-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        fs::path top = pattern;
        fs::path startup = top / "drive_c/WINDOWS/Start Menu/Programs/StartUp";
        fs::create_directories(startup);
        fs::create_directories(top / "drive_c/WINDOWS/StartMenu Extra");
        fs::create_directories(top / "drive_c/Program Files/Vendor");
        fs::create_directories(top / "drive_d/data");
        fs::create_directories(top / "host/usr/bin");
        fs::create_directories(top / "dosdevices");
        for (const char* name : { "My Program.lnk", "a:b*c?.lnk", "back\\slash", "tab\there", "UPPER.TXT", "upper.txt",
                                  "longer file name.text", "\xc3\xa9t\xc3\xa9.lnk", "latin\xe9.lnk", "\xef\x80\xaa.txt" })
            std::ofstream(startup / name) << "x";
        std::ofstream(top / "drive_c/Program Files/Vendor/app.exe") << "x";
        fs::create_symlink("nowhere", startup / "dangling.lnk");
        fs::create_symlink("loop", top / "drive_c/loop");
        fs::create_symlink("../drive_c", top / "dosdevices/c:");
        fs::create_symlink("../drive_d", top / "dosdevices/d:");
        fs::create_symlink("../missing", top / "dosdevices/e:");
        fs::create_symlink("../host", top / "dosdevices/z:");
        return new machine::MachineRoot(top);
    }();
    return *root;
}

bool sameEntry(const fs::path& a, const fs::path& b)
{
    struct stat sa {}, sb {};
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool insideSomeDrive(const fs::path& host, const machine::MachineRoot& root)
{
    fs::path normal = host.lexically_normal();
    for (const auto& drive : machine::drives(root)) {
        auto relative = normal.lexically_relative(drive.folder);
        if (!relative.empty() && *relative.begin() != "..")
            return true;
    }
    return false;
}

void checkMapsBack(std::string_view input, const std::string& windowsPath, const machine::ResolvedPath& resolved,
                   const machine::MachineRoot& root, const char* what)
{
    auto again = machine::resolveWindowsPath(windowsPath, root);
    if (!again.exists || !sameEntry(again.host, resolved.host))
        fail(what, input, windowsPath + " -> " + again.host.string() + " != " + resolved.host.string());
}

// U+F000 to U+F0FF stand for the characters and bytes that a Windows name cannot hold; a host name
// that already holds one cannot come back unchanged (Wine's mapping has the same ambiguity).
bool holdsMappedRange(std::string_view name)
{
    for (std::size_t at = 0; at + 1 < name.size(); ++at)
        if (static_cast<unsigned char>(name[at]) == 0xEF && (static_cast<unsigned char>(name[at + 1]) & 0xFC) == 0x80)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& root = fixture();
    std::string_view input(reinterpret_cast<const char*>(data), size);

    auto resolved = machine::resolveWindowsPath(input, root);
    if (resolved.error == machine::PathError::None) {
        if (!insideSomeDrive(resolved.host, root))
            fail("a path leads outside every drive", input, resolved.host.string());
        if (resolved.exists) {
            auto windowsPath = machine::toWindowsPath(resolved.host, root);
            if (!windowsPath)
                fail("an entry found has no Windows path", input, resolved.host.string());
            checkMapsBack(input, *windowsPath, resolved, root, "the Windows path of an entry finds another");
            checkMapsBack(input, machine::shortPathName(input, resolved, root), resolved, root,
                          "the short path of an entry finds another");
        }
    }
    (void)machine::absoluteWindowsPath(input, root);

    if (!input.empty() && input != "." && input != ".." && input.find('/') == std::string_view::npos
        && input.find('\0') == std::string_view::npos && !holdsMappedRange(input)) {
        std::string shown = machine::hostNameToWindows(input);
        for (unsigned char c : shown)
            if (c < 0x20 || std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
                fail("a host name shown as a Windows name keeps a character that Windows names cannot hold", input, shown);
        if (machine::windowsNameToHost(shown) != input)
            fail("a host name does not come back from its Windows name", input, shown);
    }
    return 0;
}
