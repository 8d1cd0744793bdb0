/*
 * Builds a Wine prefix on disk before each test and reads back what the startup code recorded
 * about it. One temporary folder holds both the prefix and the state folder, and XDG_STATE_HOME
 * points at the latter, so the journal a test writes lands there. Tests address entries through
 * name(), then check the files themselves or the decoded changes from journalled() and
 * journalledOf().
 */
#pragma once

// A small Wine prefix of the test's own, with a value in each of two Run keys, a policy value and
// a link in the user's StartUp folder, and the startup set's journal in a state folder of its own.

#include "machine/journal/ChangeRecords.h"
#include "machine/journal/RemovalJournal.h"
#include "machine/startup/StartupSet.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

namespace startup_testing {

namespace fs = std::filesystem;
using namespace machine::startup;
using testing_support::readFile;
using testing_support::writeFile;

// Relative, since joining an absolute path to the prefix would replace the prefix. The Startup
// value in user.reg names the same folder as a Windows path, so the two must change together.
inline const char* const StartUp = "drive_c/users/me/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp";

class StartupSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(prefix() / "system.reg",
                  "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
                  "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n#time=1d9f0c3a0b0c0d0\n"
                  "\"Agent\"=\"C:\\\\windows\\\\system32\\\\notepad.exe /a\"\n\n"
                  "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\RunOnce] 1700000000\n#time=1d9f0c3a0b0c0d0\n"
                  "\"Once\"=\"notepad.exe\"\n\n");
        writeFile(prefix() / "user.reg",
                  "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n"
                  "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1700000000\n"
                  "\"Startup\"=\"C:\\\\users\\\\me\\\\AppData\\\\Roaming\\\\Microsoft\\\\Windows\\\\Start Menu\\\\Programs\\\\StartUp\"\n\n"
                  "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Policies\\\\Explorer\\\\Run] 1700000000\n"
                  "\"Rule\"=\"notepad.exe\"\n\n");
        writeFile(prefix() / "drive_c/windows/system32/notepad.exe", "MZ");
        // The explicit length keeps the NUL bytes, where a plain literal would end after "L": 20
        // characters and the literal's own closing NUL make 21.
        writeFile(prefix() / StartUp / "Tool.lnk", std::string("L\0\0\0 some link bytes", 21));
        fs::create_directories(prefix() / "dosdevices");
        // The target is resolved from dosdevices, where the link stands, so it leads to this
        // prefix's drive_c.
        fs::create_directory_symlink("../drive_c", prefix() / "dosdevices/c:");
    }

    fs::path prefix() const { return m_folder / "prefix"; }
    EntryName name(const char* text) const { return *parseEntryName(MachineKind::WinePrefix, text); }
    std::vector<machine::changes::Change> journalled() const
    {
        std::vector<machine::changes::Change> out;
        // A record that does not decode to a change is left out; the rest keep the journal's
        // order.
        for (const machine::JournalRecord& record : machine::RemovalJournal().records(prefix()))
            if (auto change = machine::changes::decode(record).change)
                out.push_back(*change);
        return out;
    }
    template <typename Kind>
    std::vector<Kind> journalledOf() const
    {
        std::vector<Kind> out;
        for (const machine::changes::Change& change : journalled())
            if (const Kind* kind = std::get_if<Kind>(&change))
                out.push_back(*kind);
        return out;
    }

    testing_support::TestFolder m_folder;
    // Must stay declared after m_folder, whose path its initializer reads.
    testing_support::ScopedEnv m_state { "XDG_STATE_HOME", (m_folder / "state").string() };
};

} // namespace startup_testing
