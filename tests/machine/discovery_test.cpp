// Discovery's parts that decide on their own: Steam's KeyValues text as its files hold it, and
// the mounted Windows installations.

#include "TestFolder.h"

#include "machine/discovery/PrefixDiscovery.h"
#include "machine/discovery/Vdf.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

namespace fs = std::filesystem;
using machine::discovery::parseVdf;
using machine::discovery::VdfNode;
using testing_support::writeFile;

// libraryfolders.vdf as Steam writes it today (tabs, a numbered block per library, a Windows
// path's backslashes doubled) and as older clients wrote it (a numbered path beside other keys).
TEST(Vdf, ReadsLibraryFoldersOfEitherAge)
{
    std::optional<VdfNode> today = parseVdf("\"libraryfolders\"\n{\n"
                                            "\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/deck/.local/share/Steam\"\n\t\t\"label\"\t\t\"\"\n"
                                            "\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"29212173\"\n\t\t}\n\t}\n"
                                            "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"D:\\\\Steam \\\"Library\\\"\"\n\t}\n}\n");
    ASSERT_TRUE(today);
    ASSERT_EQ(today->children.size(), 1u);
    const VdfNode& folders = today->children.front();
    ASSERT_EQ(folders.children.size(), 2u);
    EXPECT_EQ(folders.children[0].find("PATH")->value, "/home/deck/.local/share/Steam") << "keys are found in any case";
    EXPECT_EQ(folders.children[0].find("label")->value, "");
    EXPECT_TRUE(folders.children[0].find("apps")->block);
    EXPECT_EQ(folders.children[1].find("path")->value, "D:\\Steam \"Library\"");
    EXPECT_EQ(folders.children[1].find("label"), nullptr);

    std::optional<VdfNode> old = parseVdf("\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1590000000\"\n"
                                          "\t\"1\"\t\t\"/mnt/games/SteamLibrary\" // the second disk\n}\n");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->find("libraryfolders")->find("1")->value, "/mnt/games/SteamLibrary");
}

TEST(Vdf, RefusesTextThatIsNoKeyValues)
{
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "\"k\" { ";
        return text + std::string(depth, '}');
    };
    EXPECT_TRUE(parseVdf(nested(8)));
    EXPECT_TRUE(parseVdf("")) << "an empty file is an empty block";
    for (const std::string& text : { std::string("\"a\" {"), std::string("\"a\" { } }"), std::string("\"a\""),
                                     std::string("\"a\" { \"b\" }"), std::string("\"a\" \"unterminated"), nested(100000) })
        EXPECT_FALSE(parseVdf(text)) << text.substr(0, 40);
}

// The kernel's spelling of a mount point: blank, tab, newline and backslash as octal escapes.
std::string escaped(const fs::path& point)
{
    std::string out;
    for (char c : point.string()) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
            out += octal;
        } else {
            out += c;
        }
    }
    return out;
}

TEST(MountedInstallations, OnlyTheMountPointsOfWindowsFileSystemsThatHoldAnInstallation)
{
    testing_support::TestFolder folder("mounts");
    struct MountCase {
        const char* point;
        const char* device;
        const char* type;
        const char* windows; // where below the mount point the SOFTWARE hive lies; null for none
        bool found;
    };
    const MountCase cases[] = {
        { "system disk", "259:3", "ntfs3", "windows/system32/CONFIG/software", true },
        { "back\\slash\tand tab", "8:17", "fuseblk", "Windows/System32/config/SOFTWARE", true },
        { "old", "8:33", "vfat", "WINDOWS/SYSTEM32/CONFIG/SOFTWARE", true },
        { "kernel ntfs", "8:34", "ntfs", "Windows/System32/config/SOFTWARE", true },
        { "second view", "259:3", "ntfs3", "Windows/System32/config/SOFTWARE", false },   // the first one again
        { "data", "8:49", "ntfs3", nullptr, false },
        { "whole disk", "8:50", "ntfs3", "part/Windows/System32/config/SOFTWARE", false }, // nothing deeper
        { "no config", "8:51", "ntfs3", "Windows/System32/SOFTWARE", false },
        { "memory", "0:40", "tmpfs", "Windows/System32/config/SOFTWARE", false },
        { "share", "0:41", "cifs", "Windows/System32/config/SOFTWARE", false },
        { "sshfs", "0:42", "fuse.sshfs", "Windows/System32/config/SOFTWARE", false },
        { "proc", "0:43", "proc", "Windows/System32/config/SOFTWARE", false },
    };
    std::string table = "21 1 0:1 / / rw - ext4 /dev/root rw\n";
    std::vector<fs::path> expected;
    int id = 30;
    for (const MountCase& mount : cases) {
        fs::path point = folder / mount.point;
        fs::create_directories(point);
        if (mount.windows)
            writeFile(point / mount.windows, "regf");
        table += std::to_string(id++) + " 21 " + mount.device + " / " + escaped(point) + " rw,relatime shared:7 master:2 - "
                 + mount.type + " /dev/x rw\n";
        if (mount.found)
            expected.push_back(point);
    }
    // Mounted over by another file system, and a line too short to be a mount.
    fs::path hidden = folder / "hidden";
    writeFile(hidden / "Windows/System32/config/SOFTWARE", "regf");
    table += "60 21 8:60 / " + escaped(hidden) + " rw - ntfs3 /dev/y rw\n61 60 0:44 / " + escaped(hidden) + " rw - tmpfs tmpfs rw\n";
    table += "62 21 8:61 / " + escaped(folder / "system disk") + " rw\n";

    std::vector<fs::path> found;
    for (const machine::discovery::FoundPrefix& prefix : machine::discovery::mountedInstallations(table)) {
        EXPECT_EQ(prefix.launcher, "windows");
        EXPECT_EQ(prefix.name, prefix.folder.filename().string());
        found.push_back(prefix.folder);
    }
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(machine::discovery::mountedInstallations("").empty());
}

} // namespace
