// A few keys of a registry text file read once: what they hold is what the whole file's parse
// holds, and a fault is named by the file's own line.

#include "machine/registry/FewKeysReading.h"
#include "machine/registry/RegistryFile.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

using namespace machine;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

// Five lines, counting the two empty ones; the line number expected in the second test depends on
// this.
const std::string Header = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n";

// `path` is given as the file spells it, with each backslash doubled, and `values` must end its
// own lines. A section with one value line takes four lines: key, time, value and an empty one.
std::string section(const std::string& path, const std::string& values)
{
    return "[" + path + "] 1700000000\n#time=1d9f0c3a0b0c0d0\n" + values + "\n";
}

// The text holds what a partial read could get wrong: a value continued on a second line,
// `RunOnce` beginning like `Run`, an escaped letter in a key name, and a subkey of `Run` that
// comes last and in another case.
TEST(FewKeysReading, TheKeysHoldWhatTheWholeFilesParseHolds)
{
    testing_support::TestFolder folder;
    const std::string text = Header + section("Software\\\\Other", "\"A\"=\"a\"\n")
        + section("Software\\\\Run", "\"One\"=\"C:\\\\one.exe\"\n\"Long\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,\\\n  11,12\n")
        + section("Software\\\\Run\\\\Sub", "\"Deep\"=\"d\"\n") + section("Software\\\\Run\\\\Sub\\\\Deeper", "\"X\"=\"x\"\n")
        + section("Software\\\\RunOnce", "\"Two\"=dword:00000002\n") + section("Software\\\\Caf\\xe9", "\"E\"=\"\\xe9\"\n")
        + section("SOFTWARE\\\\run\\\\Other Sub", "");
    writeFile(folder / "system.reg", text);
    // `Deeper` is not asked for, yet it must show among the subkeys of `Sub`. The last key is in
    // neither reading.
    const std::vector<std::u16string> keys { u"Software\\Run", u"Software\\Run\\Sub", u"software\\caf\u00e9", u"Software\\Missing" };
    RegistrySource::Outcome outcome;
    std::shared_ptr<const RegistryKeys> few = readFewKeys(folder / "system.reg", keys, outcome);
    ASSERT_TRUE(few) << outcome.reason;
    auto whole = RegistryFile::parse(text);
    ASSERT_TRUE(whole);
    for (const std::u16string& key : keys) {
        SCOPED_TRACE(std::string(key.begin(), key.end()));
        EXPECT_EQ(few->hasKey(key), whole->hasKey(key));
        EXPECT_EQ(few->subkeys(key), whole->subkeys(key));
        const std::vector<RegistryValue> a = few->values(key), b = whole->values(key);
        // Stops here on a difference, since the loop indexes `b` by the size of `a`.
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].name, b[i].name);
            EXPECT_EQ(a[i].type, b[i].type);
            EXPECT_EQ(a[i].data, b[i].data);
        }
    }
    // Without this, a reading that simply took in the whole file would pass too.
    EXPECT_FALSE(few->hasKey(u"Software\\Other")) << "a key not asked for is not read";
}

TEST(FewKeysReading, AFaultIsNamedByTheFilesOwnLine)
{
    testing_support::TestFolder folder;
    std::string text = Header;
    for (int i = 0; i < 40; ++i)
        text += section("Software\\\\Filler" + std::to_string(i), "\"V\"=\"v\"\n");
    text += section("Software\\\\Run", "\"Twice\"=\"a\"\n\"Twice\"=\"b\"\n");
    writeFile(folder / "system.reg", text);
    std::string whole;
    // The whole parse supplies the expected message, so the two readings cannot drift apart in
    // wording.
    ASSERT_FALSE(RegistryFile::parse(text, &whole));
    RegistrySource::Outcome outcome;
    EXPECT_FALSE(readFewKeys(folder / "system.reg", { u"Software\\Run" }, outcome));
    EXPECT_EQ(outcome.status, RegistrySource::Status::BadFile);
    EXPECT_EQ(outcome.reason, "cannot read " + (folder / "system.reg").string() + ": " + whole);
    EXPECT_NE(whole.find("line 169"), std::string::npos) << whole;

    // The same `outcome` is passed again, so the status left by the bad file has to be
    // overwritten.
    EXPECT_FALSE(readFewKeys(folder / "none.reg", { u"Software\\Run" }, outcome));
    EXPECT_EQ(outcome.status, RegistrySource::Status::Missing);
}

} // namespace
