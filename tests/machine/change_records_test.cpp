// The journal's typed records: each kind as it is written and read back, and the lines of
// journals written before the records were typed.

#include "TestFolder.h"

#include "machine/journal/ChangeRecords.h"
#include "machine/journal/RemovalJournal.h"
#include "machine/registry/RegistryFile.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace machine::changes;
using testing_support::readFile;
using testing_support::writeFile;

class ChangeRecords : public ::testing::Test {
protected:
    fs::path root() const { return m_folder / "machine"; }
    machine::RemovalJournal journal() const { return machine::RemovalJournal(m_folder / "state/journal"); }

    // The changes of the journal's records of root(), decoded.
    std::vector<Change> readBack() const
    {
        std::vector<Change> out;
        for (const machine::JournalRecord& record : journal().records(root())) {
            Decoded decoded = decode(record);
            EXPECT_EQ(decoded.problem, Decoded::Problem::None) << record.kind;
            if (decoded.change)
                out.push_back(*decoded.change);
        }
        return out;
    }

    void SetUp() override { fs::create_directories(root()); }

    testing_support::TestFolder m_folder;
};

TEST_F(ChangeRecords, EveryKindComesBackAsItWasWritten)
{
    const std::vector<Change> written {
        ValueRemoved { "system.reg", "Software\\Run", "tab\there %41", 1, { 0x41, 0, 0, 0 }, std::nullopt },
        ValueRemoved { "Windows/System32/config/SOFTWARE", "Microsoft\\Run", "Agent", 2, { 0xff }, 3 },
        FileRemoved { root() / "drive_c/new\nline.lnk", { 'L', 0, 0, 0 } },
        ValueAdded { "Users/bob/NTUSER.DAT", "Software\\Policies\\Run", "Rule", "Software\\Policies", 1, { 0x72, 0, 0, 0 } },
        ValueAdded { "system.reg", "Software\\Run", "Plain", "", 4, { 1, 0, 0, 0 } },
        FileAdded { root() / "drive_c/a.lnk", root() / "drive_c", "4:0123456789abcdef" },
        FileAdded { root() / "drive_c/b.lnk", "", "9:fedcba9876543210" },
        ValueMoved { "user.reg", "Software\\Run", "Software\\Pellomarch\\Disabled\\hkcu-run", "Chat", 2, 7, { 0x61, 0, 0, 0, 0, 0 },
                     machine::RegistryTime{ 1700000000, 133444736000000000 }, machine::RegistryTime{ -5, 1 } },
        ValueMoved { "Windows/System32/config/SOFTWARE", "Pellomarch\\Disabled\\hklm-run", "Microsoft\\Run", "Agent", 0, 1, {}, std::nullopt, std::nullopt },
        FileMoved { root() / "x.lnk", root() / "pellomarch-disabled/user-startup/x.lnk", "2:00" },
        Undone { "1-2-3" },
        ChangeGroup { { "1-2-4", "1-2-5" } },
    };
    for (const Change& change : written) {
        machine::JournalRecord record = encode(change, root());
        ASSERT_TRUE(journal().append(record));
    }
    EXPECT_EQ(readBack(), written);
}

// Lines as the program wrote them before its records were typed: a text file's and a hive's
// removal, additions without what they wrote, moves without the value's bytes.
TEST_F(ChangeRecords, AJournalOfTheOlderLayoutsIsRead)
{
    std::string text = readFile(fs::path(PELLOMARCH_TEST_DATA) / "journal-old-layouts.txt");
    ASSERT_FALSE(text.empty());
    const std::string canonical = fs::weakly_canonical(root()).string();
    for (std::size_t at; (at = text.find("@ROOT@")) != std::string::npos;)
        text.replace(at, 6, canonical);
    writeFile(m_folder / "state/journal", text);
    const fs::path r = canonical;
    const std::vector<Change> expected {
        ValueRemoved { "system.reg", "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Backup Agent", 1, { 0x43, 0, 0x3a, 0, 0x5c, 0, 0, 0xff }, std::nullopt },
        ValueRemoved { "Windows/System32/config/SOFTWARE", "Microsoft\\Windows\\CurrentVersion\\Run", "Expand", 2, { 0x25, 0 }, 1 },
        FileRemoved { r / "drive_c/users/me/Start Menu/Programs/StartUp/a\tb.lnk", { 0x4c, 0, 0, 0 } },
        ValueAdded { "system.reg", "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Agent", "", std::nullopt, {} },
        ValueAdded { "Users/bob/NTUSER.DAT", "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run", "Rule",
                     "Software\\Microsoft\\Windows\\CurrentVersion\\Policies", std::nullopt, {} },
        FileAdded { r / "drive_c/Agent.lnk", "", "" },
        FileAdded { r / "Users/bob/AppData/Roaming/Agent.lnk", r / "Users/bob/AppData", "" },
        ValueMoved { "user.reg", "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Software\\Pellomarch\\Disabled\\hkcu-run", "Chat",
                     std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt },
        ValueMoved { "Windows/System32/config/SOFTWARE", "Microsoft\\Windows\\CurrentVersion\\Run", "Pellomarch\\Disabled\\hklm-run", "Agent",
                     3, std::nullopt, {}, std::nullopt, std::nullopt },
        FileMoved { r / "drive_c/x.lnk", r / "pellomarch-disabled/user-startup/x.lnk", "" },
        Undone { "1700000000000000004-100-3" },
    };
    EXPECT_EQ(readBack(), expected);
}

// The Windows functions write their removals' lines themselves, a run of them at once.
TEST_F(ChangeRecords, ARemovalTheWindowsFunctionsKeptIsAValueRemoved)
{
    auto file = machine::RegistryFile::parse("WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
                                             "[Software\\\\Run] 1700000000\n\"One\"=\"C:\\\\one.exe\"\n");
    ASSERT_TRUE(file);
    machine::JournalBatch batch;
    ASSERT_TRUE(batch.addValue(root() / "system.reg", *file, u"Software\\Run", u"one"));
    ASSERT_TRUE(journal().append(batch));
    std::vector<std::uint8_t> data;
    for (char c : std::string("C:\\one.exe"))
        data.insert(data.end(), { static_cast<std::uint8_t>(c), 0 });
    data.insert(data.end(), { 0, 0 });
    EXPECT_EQ(readBack(), std::vector<Change>({ ValueRemoved { "system.reg", "Software\\Run", "One", 1, data, std::nullopt } }));
}

TEST_F(ChangeRecords, UnknownKindsAndDamagedFieldsAreToldApart)
{
    struct Case {
        const char* kind;
        std::vector<std::string> fields;
        Decoded::Problem problem;
    } cases[] = {
        { "value-renamed", { "a" }, Decoded::Problem::UnknownKind },
        { "value-removed", { "system.reg", "K", "N" }, Decoded::Problem::Damaged },
        { "value-removed", { "system.reg", "K", "N", "one" }, Decoded::Problem::Damaged },
        { "value-moved", { "system.reg", "K", "L", "N", "x" }, Decoded::Problem::Damaged },
        { "file-moved", { "/a" }, Decoded::Problem::Damaged },
        { "undone", {}, Decoded::Problem::Damaged },
        { "change-group", {}, Decoded::Problem::Damaged },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        machine::JournalRecord record;
        record.kind = c.kind;
        record.fields = c.fields;
        Decoded decoded = decode(record);
        EXPECT_EQ(decoded.problem, c.problem);
        EXPECT_FALSE(decoded.change);
    }
}

} // namespace
