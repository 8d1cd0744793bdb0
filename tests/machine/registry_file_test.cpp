#include "machine/registry/RegistryFile.h"
#include "machine/registry/RegistryFormat.h"
#include "machine/registry/RegistryReader.h"

#include "Shell.h"
#include "registry_sample.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using machine::RegistryFile;
using machine::RegistryTime;
using machine::RegistryValue;

namespace {

const std::string Header = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n";
const RegistryTime Stamp{ 1800000000, 0x1dd91b2c30a25bcull };

RegistryFile mustParse(const std::string& bytes)
{
    std::string error;
    auto file = RegistryFile::parse(bytes, &error);
    if (!file)
        throw std::runtime_error("parse failed: " + error);
    return std::move(*file);
}

std::vector<std::uint8_t> text(std::u16string_view units, bool nul = true)
{
    std::vector<std::uint8_t> data;
    for (char16_t c : units) {
        data.push_back(static_cast<std::uint8_t>(c & 0xFF));
        data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    if (nul)
        data.insert(data.end(), { 0, 0 });
    return data;
}

std::vector<std::u16string> namesOf(std::span<const RegistryValue> values)
{
    std::vector<std::u16string> names;
    for (const auto& value : values)
        names.push_back(value.name);
    return names;
}

void forEachKey(const RegistryFile& file, const std::u16string& path, const std::function<void(const std::u16string&)>& visit)
{
    visit(path);
    for (const auto& name : file.subkeys(path))
        forEachKey(file, path.empty() ? name : path + u"\\" + name, visit);
}

} // namespace

TEST(RegistryFileOfWine, SavingUnchangedGivesTheSameBytes)
{
    if (!testing_support::installed("wineboot"))
        GTEST_SKIP() << "Wine is not installed";
    std::string bytes = testing_support::readFile(testing_support::wineSampleRegistry());
    RegistryFile file = mustParse(bytes);
    EXPECT_EQ(file.serialize(), bytes);
    EXPECT_EQ(file.serializedSize(), bytes.size());
}

TEST(RegistryFileOfWine, EveryValueIsFormattedAsWineWroteIt)
{
    if (!testing_support::installed("wineboot"))
        GTEST_SKIP() << "Wine is not installed";
    RegistryFile file = mustParse(testing_support::readFile(testing_support::wineSampleRegistry()));
    std::size_t checked = 0;
    forEachKey(file, u"", [&](const std::u16string& path) {
        auto values = file.values(path);
        auto texts = file.valueTexts(path);
        ASSERT_EQ(values.size(), texts.size());
        for (std::size_t i = 0; i < values.size(); ++i, ++checked)
            ASSERT_EQ(machine::registry_format::valueText(values[i]), texts[i]);
    });
    EXPECT_GT(checked, 10000u);
}

TEST(RegistryFileOfWine, ChangeRewritesOnlyTheSectionOfItsKey)
{
    if (!testing_support::installed("wineboot"))
        GTEST_SKIP() << "Wine is not installed";
    std::string bytes = testing_support::readFile(testing_support::wineSampleRegistry());
    RegistryFile file = mustParse(bytes);
    const std::u16string run = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    ASSERT_TRUE(file.setValue(run, { u"Backup.Agent", 1, text(u"C:\\Tools\\Backup.Agent.exe") }, Stamp));

    std::string header = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] ";
    std::size_t begin = bytes.find("\n" + header) + 1;
    std::size_t end = bytes.find("\n[", begin) + 1;
    ASSERT_NE(begin, 0u);
    std::string section = header + "1800000000\n#time=1dd91b2c30a25bc\n\"Backup.Agent\"=\"C:\\\\Tools\\\\Backup.Agent.exe\"\n\n";
    EXPECT_EQ(file.serialize(), bytes.substr(0, begin) + section + bytes.substr(end));
}

TEST(RegistryFile, ReadsEachTypeAndEscape)
{
    RegistryFile file = mustParse(Header + "\n[Software\\\\Test] 1700000000\n#time=1da000000000000\n"
                                           "@=\"default\"\n"
                                           "\"sz\"=\"C:\\\\Program Files\\\\a \\\"b\\\".exe\"\n"
                                           "\"expand\"=str(2):\"%SystemRoot%\\\\x\"\n"
                                           "\"multi\"=str(7):\"one\\0two\\0\"\n"
                                           "\"bin\"=hex:01,02,ff\n"
                                           "\"empty\"=hex(0):\n"
                                           "\"qword\"=hex(b):01,00,00,00,\\\n  00,00,00,80\n"
                                           "\"dword\"=dword:0000ffff\n"
                                           "\"esc\"=\"\\n\\r\\t\\a\\e\\x00e9a\\xe9g\\x1234\\101\\0015\\\\\"\n"
                                           "\"noNul\"=hex(1):61,00,62,00\n"
                                           "\"utf8\"=\"M\xc3\xbcller\"\n");
    struct Case {
        std::u16string name;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
    };
    const Case cases[] = {
        { u"", 1, text(u"default") },
        { u"sz", 1, text(u"C:\\Program Files\\a \"b\".exe") },
        { u"expand", 2, text(u"%SystemRoot%\\x") },
        { u"multi", 7, text(std::u16string(u"one\0two\0", 8)) },
        { u"bin", 3, { 1, 2, 0xff } },
        { u"empty", 0, {} },
        { u"qword", 11, { 1, 0, 0, 0, 0, 0, 0, 0x80 } },
        { u"dword", 4, { 0xff, 0xff, 0, 0 } },
        { u"esc", 1, text(u"\n\r\t\a\x1b\u00e9a\u00e9g\u1234A\u00015\\") },
        { u"noNul", 1, text(u"ab", false) },
        { u"utf8", 1, text(u"M\u00fcller") },
    };
    auto values = file.values(u"Software\\Test");
    ASSERT_EQ(values.size(), std::size(cases));
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(values[i].name, cases[i].name);
        EXPECT_EQ(values[i].type, cases[i].type);
        EXPECT_EQ(values[i].data, cases[i].data);
    }
    auto info = file.keyInfo(u"Software\\Test");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->written.unixSeconds, 1700000000);
    EXPECT_EQ(info->written.fileTime, 0x1da000000000000ull);
}

TEST(RegistryFile, WritesValuesAsWineDoes)
{
    // The expected texts are what Wine 8 wrote for these values.
    struct Case {
        RegistryValue value;
        std::string text;
    };
    std::vector<std::uint8_t> forty;
    for (int i = 0; i < 4; ++i)
        for (std::uint8_t b = 1; b <= 10; ++b)
            forty.push_back(b);
    const Case cases[] = {
        { { u"z1", 1, text(u"\u00e9a\u00e9g\u1234") }, "\"z1\"=\"\\x00e9a\\xe9g\\x1234\"\n" },
        { { u"z5", 1, text(u"a\u00015") }, "\"z5\"=\"a\\0015\"\n" },
        { { u"z3", 1, text(u"a\u007fb") }, "\"z3\"=\"a\177b\"\n" },
        { { u"v4", 1, text(u"\a\x1b\v\f\b\r\n") }, "\"v4\"=\"\\a\\e\\v\\f\\b\\r\\n\"\n" },
        { { u"v7", 1, text(std::u16string(u"\0\0" u"7\0", 4)) }, "\"v7\"=\"\\0\\0007\\0\"\n" },
        { { u"v6", 2, text(u"") }, "\"v6\"=str(2):\"\"\n" },
        { { u"v5", 1, text(u"ab", false) }, "\"v5\"=hex(1):61,00,62,00\n" },
        { { u"w\"q[]", 1, text(u"x\"y[]") }, "\"w\\\"q[]\"=\"x\\\"y[]\"\n" },
        { { u"\u00e9name", 1, text(u"x") }, "\"\\xe9name\"=\"x\"\n" },
        { { u"", 1, text(u"C:\\a.exe") }, "@=\"C:\\\\a.exe\"\n" },
        { { u"d", 4, { 0xff, 0xff, 0, 0 } }, "\"d\"=dword:0000ffff\n" },
        { { u"d3", 4, { 1, 2, 3 } }, "\"d3\"=hex(4):01,02,03\n" },
        { { u"e", 1, {} }, "\"e\"=hex(1):\n" },
        { { u"LongName123456789012345678901234567890", 3, forty },
          "\"LongName123456789012345678901234567890\"=hex:01,02,03,04,05,06,07,08,09,0a,01,\\\n"
          "  02,03,04,05,06,07,08,09,0a,01,02,03,04,05,06,07,08,09,0a,01,02,03,04,05,06,\\\n"
          "  07,08,09,0a\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(machine::registry_format::valueText(c.value), c.text);
        // And the reader takes the text back to the same value.
        RegistryFile file = mustParse(Header + "\n[K] 1\n" + c.text);
        ASSERT_EQ(file.values(u"K").size(), 1u);
        EXPECT_EQ(file.values(u"K")[0].name, c.value.name);
        EXPECT_EQ(file.values(u"K")[0].type, c.value.type);
        EXPECT_EQ(file.values(u"K")[0].data, c.value.data);
    }
}

TEST(RegistryFile, NamesCompareWithoutRegardToCase)
{
    RegistryFile file = mustParse(Header + "\n[Software\\\\M\\xfcller] 1\n\"Value\"=\"1\"\n\"\\xc9t\\xe9\"=\"2\"\n");
    EXPECT_TRUE(file.hasKey(u"SOFTWARE\\m\u00dcLLER"));
    EXPECT_TRUE(file.hasKey(u"software"));
    EXPECT_FALSE(file.hasKey(u"Software\\Muller"));
    ASSERT_TRUE(file.value(u"software\\M\u00fcller", u"VALUE"));
    ASSERT_TRUE(file.value(u"software\\M\u00fcller", u"\u00e9T\u00c9"));
    EXPECT_EQ(file.value(u"software\\M\u00fcller", u"\u00e9T\u00c9")->data, text(u"2"));

    // Setting a value under another case replaces it and keeps the stored name.
    ASSERT_TRUE(file.setValue(u"SOFTWARE\\M\u00dcLLER", { u"VALUE", 1, text(u"3") }, Stamp));
    auto values = file.values(u"Software\\M\u00fcller");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].name, u"Value");
    EXPECT_EQ(values[0].data, text(u"3"));
}

TEST(RegistryFile, KeepsFileOrderAndAppendsNewValues)
{
    std::string bytes = Header + "\n[K] 1\n#time=1\n\"b\"=\"1\"\n\"a\"=\"2\"\n\"c\"=\"3\"\n\n[L] 1\n#time=1\n";
    RegistryFile file = mustParse(bytes);
    EXPECT_EQ(namesOf(file.values(u"K")), (std::vector<std::u16string>{ u"b", u"a", u"c" }));

    ASSERT_TRUE(file.setValue(u"K", { u"0", 1, text(u"new") }, Stamp));
    ASSERT_TRUE(file.setValue(u"K", { u"A", 1, text(u"changed") }, Stamp));
    EXPECT_EQ(namesOf(file.values(u"K")), (std::vector<std::u16string>{ u"b", u"a", u"c", u"0" }));
    EXPECT_EQ(file.serialize(), Header + "\n[K] 1800000000\n#time=1dd91b2c30a25bc\n\"b\"=\"1\"\n\"a\"=\"changed\"\n\"c\"=\"3\"\n"
                                         "\"0\"=\"new\"\n\n[L] 1\n#time=1\n");

    ASSERT_TRUE(file.deleteValue(u"k", u"B", Stamp));
    EXPECT_FALSE(file.deleteValue(u"K", u"b", Stamp));
    EXPECT_FALSE(file.deleteValue(u"Missing", u"a", Stamp));
    RegistryFile again = mustParse(file.serialize());
    EXPECT_EQ(namesOf(again.values(u"K")), (std::vector<std::u16string>{ u"a", u"c", u"0" }));
}

TEST(RegistryFile, KeysImpliedBySubkeysExistAndListInFileOrder)
{
    RegistryFile file = mustParse(Header + "\n[A\\\\b\\\\C] 1\n\n[A\\\\B\\\\D] 1\n\n[A\\\\Zed] 1\n");
    EXPECT_TRUE(file.hasKey(u"A"));
    EXPECT_TRUE(file.hasKey(u"a\\B"));
    EXPECT_EQ(file.subkeys(u""), std::vector<std::u16string>{ u"A" });
    EXPECT_EQ(file.subkeys(u"A"), (std::vector<std::u16string>{ u"b", u"Zed" }));
    EXPECT_EQ(file.subkeys(u"A\\B"), (std::vector<std::u16string>{ u"C", u"D" }));
    EXPECT_EQ(file.keyInfo(u"A")->subkeyCount, 2u);
    EXPECT_TRUE(file.values(u"A").empty());

    // A value on an implied key gives it a section of its own, in its sorted place.
    ASSERT_TRUE(file.setValue(u"A\\B", { u"v", 4, { 1, 0, 0, 0 } }, Stamp));
    EXPECT_EQ(file.serialize(), Header + "\n[A\\\\B] 1800000000\n#time=1dd91b2c30a25bc\n\"v\"=dword:00000001\n\n"
                                         "[A\\\\b\\\\C] 1\n\n[A\\\\B\\\\D] 1\n\n[A\\\\Zed] 1\n");
}

TEST(RegistryFile, NewKeysGoInSortedPlaceWithoutTouchingOtherBytes)
{
    std::string bytes = Header + "\n[Software\\\\A] 5\n#time=5\n\"x\"=\"1\"\n\n[Software\\\\C] 5\n#time=5\n";
    RegistryFile file = mustParse(bytes);
    EXPECT_EQ(file.createKey(u"software\\a", u"", Stamp), RegistryFile::CreateResult::Existed);
    EXPECT_EQ(file.createKey(u"Software\\_b", u"", Stamp), RegistryFile::CreateResult::Created);
    EXPECT_EQ(file.createKey(u"Software\\D\\E", u"Cls", Stamp), RegistryFile::CreateResult::Created);
    EXPECT_EQ(file.createKey(u"Software\\\\E", u"", Stamp), RegistryFile::CreateResult::Invalid);
    // Wine sorts by the lower-case form, so `_` comes before letters.
    EXPECT_EQ(file.serialize(), Header + "\n[Software\\\\_b] 1800000000\n#time=1dd91b2c30a25bc\n\n"
                                         "[Software\\\\A] 5\n#time=5\n\"x\"=\"1\"\n\n[Software\\\\C] 5\n#time=5\n"
                                         "\n[Software\\\\D\\\\E] 1800000000\n#time=1dd91b2c30a25bc\n#class=\"Cls\"\n");
    RegistryFile again = mustParse(file.serialize());
    EXPECT_EQ(again.keyInfo(u"Software\\D\\E")->className, u"Cls");
    EXPECT_TRUE(again.hasKey(u"Software\\D"));
}

TEST(RegistryFile, KeepsTheHeaderWhenNothingOrASectionFollowsIt)
{
    for (const std::string header : { "WINE REGISTRY Version 2\n", "WINE REGISTRY Version 2\r\n" }) {
        for (const std::string rest : { "", "[Software\\\\X] 1\n#time=1\n" }) {
            SCOPED_TRACE(header + rest);
            RegistryFile file = mustParse(header + rest);
            EXPECT_EQ(file.serialize(), header + rest);
            ASSERT_EQ(file.createKey(u"Software\\Y", u"", Stamp), RegistryFile::CreateResult::Created);
            const std::string changed = file.serialize();
            EXPECT_EQ(changed.substr(0, header.size()), header);
            EXPECT_TRUE(mustParse(changed).hasKey(u"Software\\Y"));
        }
    }
}

TEST(RegistryFile, DeletesOnlyKeysWithoutSubkeysAndKeepsTheirParents)
{
    RegistryFile file = mustParse(Header + "\n[A\\\\B\\\\C] 1\n#time=1\n\n[A\\\\D] 1\n#time=1\n");
    EXPECT_EQ(file.deleteKey(u"A\\B", Stamp), RegistryFile::DeleteResult::HasSubkeys);
    EXPECT_EQ(file.deleteKey(u"A\\X", Stamp), RegistryFile::DeleteResult::Missing);
    EXPECT_EQ(file.deleteKey(u"", Stamp), RegistryFile::DeleteResult::HasSubkeys);
    EXPECT_EQ(file.deleteKey(u"a\\b\\c", Stamp), RegistryFile::DeleteResult::Deleted);
    EXPECT_FALSE(file.hasKey(u"A\\B\\C"));
    // B was there only through C; it stays, as an empty key.
    RegistryFile again = mustParse(file.serialize());
    EXPECT_TRUE(again.hasKey(u"A\\B"));
    EXPECT_EQ(again.subkeys(u"A"), (std::vector<std::u16string>{ u"B", u"D" }));
}

TEST(RegistryFile, RefusesWhatIsNotAWholeWellFormedFile)
{
    if (!testing_support::installed("wineboot"))
        GTEST_SKIP() << "Wine is not installed";
    std::string real = testing_support::readFile(testing_support::wineSampleRegistry());
    std::size_t continuation = real.find(",\\\n  ");
    const std::pair<const char*, std::string> cases[] = {
        { "empty", "" },
        { "no header", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software]\n" },
        { "binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0", 20) },
        { "cut within a line", real.substr(0, real.size() / 2 + 17).substr(0, real.find("\"=", real.size() / 2) + 4) },
        { "cut after a continuation", real.substr(0, continuation + 3) },
        { "unterminated text", Header + "[A] 1\n\"v\"=\"open\n" },
        { "bad hex", Header + "[A] 1\n\"v\"=hex:01,zz\n" },
        { "bad dword", Header + "[A] 1\n\"v\"=dword:xyz\n" },
        { "unknown type", Header + "[A] 1\n\"v\"=foo:1\n" },
        { "text after the value", Header + "[A] 1\n\"v\"=\"1\" junk\n" },
        { "value outside a key", Header + "\"v\"=\"1\"\n" },
        { "same key twice", Header + "[Software\\\\A] 1\n\n[SOFTWARE\\\\a] 2\n" },
        { "same value name twice", Header + "[A] 1\n\"x\"=\"1\"\n\"X\"=\"2\"\n\n[B] 1\n" },
        { "same name twice in the last key", Header + "[A] 1\n@=\"1\"\n\"v\"=\"2\"\n@=\"3\"\n" },
        { "empty key name", Header + "[A\\\\\\\\B] 1\n" },
        { "empty first key name", Header + "[\\\\A] 1\n" },
        { "empty last key name", Header + "[A\\\\] 1\n" },
        { "no key name", Header + "[] 1\n" },
        { "ill-formed UTF-8", Header + "[A] 1\n\"v\"=\"\xff\"\n" },
        { "stray line", Header + "[A] 1\nhello\n" },
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(RegistryFile::parse(bytes, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(RegistryFileRead, ReadsEachKeyWhenUsedAndNeverGuessesAtAMalformedOne)
{
    using Presence = RegistryFile::Presence;
    struct Case {
        const char* name;
        std::string rest;
        std::vector<std::pair<std::u16string, Presence>> keys;
    };
    const Case cases[] = {
        { "a malformed value elsewhere",
          "[A] 1\n\"v\"=\"1\"\n\n[B] 1\n\"v\"=hex:zz\n\n[C\\\\D] 1\n",
          { { u"a", Presence::Present }, { u"B", Presence::Malformed }, { u"C", Presence::Present }, { u"X", Presence::Missing } } },
        { "a key named twice",
          "[A] 1\n\n[B] 1\n\"v\"=\"1\"\n\n[b] 2\n",
          { { u"A", Presence::Present }, { u"B", Presence::Malformed } } },
        { "a value named twice",
          "[A] 1\n\"v\"=\"1\"\n\"V\"=\"2\"\n\n[B] 1\n",
          { { u"A", Presence::Malformed }, { u"B", Presence::Present } } },
        { "an unterminated key name below",
          "[A] 1\n\n[B\\\\x\n[C] 1\n",
          { { u"A", Presence::Present }, { u"B", Presence::Malformed }, { u"C", Presence::Present } } },
        { "junk after a key name",
          "[A] 1 junk\n\n[B] 1\n",
          { { u"A", Presence::Malformed }, { u"B", Presence::Present } } },
        // A name that cannot be decoded could be any key's.
        { "a key name that is not UTF-8",
          "[A] 1\n\n[\xff] 1\n",
          { { u"A", Presence::Malformed } } },
        // An escape decides only after decoding: \x41 is A.
        { "a key name written with escapes",
          "[\\x41\\\\B] 1\n\"v\"=\"1\"\n\n[a\\\\b] 2\n",
          { { u"A\\B", Presence::Malformed }, { u"A", Presence::Present } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = RegistryFile::read(Header + c.rest);
        ASSERT_TRUE(file);
        for (const auto& [path, presence] : c.keys)
            EXPECT_EQ(file->key(path).presence(), presence) << std::string(path.begin(), path.end());
        std::string error;
        EXPECT_FALSE(file->check(&error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(RegistryFile::parse(Header + c.rest));
    }
}

TEST(RegistryFileRead, AReadFileAnswersAsAParsedOneForEveryKeyOfWine)
{
    const std::string bytes = testing_support::readFile(testing_support::wineSampleRegistry());
    RegistryFile parsed = mustParse(bytes);
    std::vector<std::u16string> paths;
    forEachKey(parsed, u"", [&](const std::u16string& path) { paths.push_back(path); });
    ASSERT_GT(paths.size(), 1000u);
    std::size_t values = 0;
    // Every seventh key, looked up in another case, in a file that has read nothing yet.
    auto read = RegistryFile::read(bytes);
    ASSERT_TRUE(read);
    for (std::size_t i = 0; i < paths.size(); i += 7) {
        std::u16string other = paths[i];
        for (char16_t& c : other)
            c = c < 0x80 ? static_cast<char16_t>(std::toupper(c)) : c;
        SCOPED_TRACE(std::string(other.begin(), other.end()));
        ASSERT_TRUE(read->hasKey(other));
        auto expected = parsed.values(paths[i]);
        auto got = read->values(other);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t v = 0; v < got.size(); ++v, ++values) {
            EXPECT_EQ(got[v].name, expected[v].name);
            EXPECT_EQ(got[v].data, expected[v].data);
            auto byName = read->value(other, expected[v].name);
            ASSERT_TRUE(byName);
            EXPECT_EQ(byName->data, expected[v].data);
        }
        EXPECT_FALSE(read->hasKey(other + u"\\NoSuchKey"));
        EXPECT_FALSE(read->hasKey(other + u"x"));
    }
    EXPECT_GT(values, 1000u);
    EXPECT_TRUE(read->check());
    EXPECT_EQ(read->serialize(), bytes);
}

// Sections are found a block of bytes at a time, in the pieces the file is read in: a section must
// be found wherever it begins (every place within a block, at a piece's first byte), and a `[`
// within a line must not be taken for one.
TEST(RegistryFileRead, FindsEverySectionWhereverItBeginsInThePiecesItIsReadIn)
{
    std::vector<std::size_t> targets = { 65496, 65536, 65576, 131072 };
    for (std::size_t at = 100; at < 140000; at += 131)
        targets.push_back(at);
    std::sort(targets.begin(), targets.end());
    std::string bytes = Header;
    std::vector<std::size_t> starts;
    for (std::size_t target : targets) {
        // A comment brings each section to its place.
        if (target < bytes.size() + 2)
            continue;
        bytes += ";" + std::string(target - bytes.size() - 2, '[') + "\n";
        starts.push_back(bytes.size());
        bytes += "[K" + std::to_string(starts.size()) + "] 1\n\"v\"=\"a[b\"\n";
    }
    ASSERT_GT(starts.size(), 1000u);
    ASSERT_TRUE(std::find(starts.begin(), starts.end(), 65536u) != starts.end());

    for (std::size_t piece : { std::size_t{ 65536 }, std::size_t{ 100 }, bytes.size() }) {
        SCOPED_TRACE(piece);
        machine::registry_reader::SectionStarts found;
        for (std::size_t from = 0; from < bytes.size(); from += piece)
            found.scan(bytes, from, std::min(bytes.size(), from + piece));
        ASSERT_EQ(found.starts, starts);
        auto file = RegistryFile::read(bytes, found.starts);
        ASSERT_TRUE(file);
        for (std::size_t k = 1; k <= starts.size(); k += 97) {
            std::string name = "K" + std::to_string(k);
            auto value = file->value(std::u16string(name.begin(), name.end()), u"v");
            ASSERT_TRUE(value) << name;
            EXPECT_EQ(value->data, text(u"a[b"));
        }
        EXPECT_TRUE(file->check());
    }
}

TEST(RegistryFile, RunsOfDeletionsKeepTheOthersInOrderAndFindableByName)
{
    std::string bytes = Header + "\n[K] 1\n#time=1\n";
    for (int i = 0; i < 100; ++i)
        bytes += "\"v" + std::to_string(i) + "\"=dword:" + std::string(7, '0') + std::to_string(i % 10) + "\n";
    RegistryFile file = mustParse(bytes);
    auto name = [](const char* prefix, int i) {
        std::string text = prefix + std::to_string(i);
        return std::u16string(text.begin(), text.end());
    };
    for (int i = 0; i < 100; i += 3)
        ASSERT_TRUE(file.deleteValue(u"K", name("V", i), Stamp));
    EXPECT_FALSE(file.deleteValue(u"K", u"v3", Stamp));
    std::vector<std::u16string> expected;
    for (int i = 0; i < 100; ++i)
        if (i % 3 != 0) {
            std::string name = "v" + std::to_string(i);
            expected.emplace_back(name.begin(), name.end());
        }
    EXPECT_EQ(namesOf(file.values(u"K")), expected);
    for (const auto& name : expected)
        EXPECT_TRUE(file.value(u"K", name));
    EXPECT_FALSE(file.value(u"K", u"v3"));
    ASSERT_TRUE(file.setValue(u"K", { u"V3", 4, { 3, 0, 0, 0 } }, Stamp));
    expected.push_back(u"V3");
    RegistryFile again = mustParse(file.serialize());
    EXPECT_EQ(namesOf(again.values(u"K")), expected);
}

// The UTF-8 forms are kept with the parse: a change of the values, or of a copy's, must never
// leave a listing the forms of values that are gone or changed.
TEST(RegistryFile, KeepsUtf8FormsOnlyOfTheValuesAsTheyAre)
{
    RegistryFile file = mustParse(Header + "\n[K] 1\n#time=1\n");
    struct Case {
        std::u16string name;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
        std::string utf8Name;
        bool exact;
        std::string utf8Text;
    };
    const std::vector<Case> cases = {
        { u"Plain", 1, text(u"C:\\a.exe"), "Plain", true, std::string("C:\\a.exe", 9) },
        { u"Gr\u00fc\u00dfe", 2, text(u"%P%\\\u00e9", false), "Gr\xc3\xbc\xc3\x9f" "e", true, "%P%\\\xc3\xa9" },
        { u"\U0001F600", 7, text(std::u16string_view(u"a\0b\0", 4), false), "\xf0\x9f\x98\x80", true, std::string("a\0b\0", 4) },
        { u"lone\xD800", 4, { 1, 0, 0, 0 }, "lone\xef\xbf\xbd", false, "" },
        { std::u16string(u"a\0b", 3), 3, { 0xd8, 0x00, 0x41 }, std::string("a\0b", 3), false, "" },
    };
    for (const Case& c : cases)
        ASSERT_TRUE(file.setValue(u"K", { c.name, c.type, c.data }, Stamp));
    const RegistryFile::Key key = file.key(u"K");
    // Asked out of order first: a jump ahead makes the forms before it.
    ASSERT_TRUE(file.valueUtf8At(key, 3));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        auto value = file.valueUtf8At(key, i);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->name, cases[i].utf8Name);
        EXPECT_EQ(value->exactName, cases[i].exact);
        EXPECT_EQ(value->text, cases[i].utf8Text);
        EXPECT_EQ(value->value.type, cases[i].type);
    }
    EXPECT_FALSE(file.valueUtf8At(key, cases.size()));

    RegistryFile copy = file;
    ASSERT_TRUE(copy.setValue(u"K", { u"plain", 1, text(u"C:\\b.exe") }, Stamp));
    EXPECT_EQ(copy.valueUtf8At(key, 0)->text, std::string("C:\\b.exe", 9));
    EXPECT_EQ(file.valueUtf8At(key, 0)->text, std::string("C:\\a.exe", 9));

    ASSERT_TRUE(file.deleteValue(u"K", u"plain", Stamp));
    EXPECT_EQ(file.valueUtf8At(key, 0)->name, cases[1].utf8Name);
    ASSERT_TRUE(file.setValue(u"K", { u"GR\u00dc\u00dfE", 1, text(u"\u00fc") }, Stamp));
    EXPECT_EQ(file.valueUtf8At(key, 0)->text, std::string("\xc3\xbc\0", 3));
    EXPECT_EQ(file.valueUtf8At(key, 0)->value.type, 1u);
    EXPECT_EQ(copy.valueUtf8At(key, 0)->name, "Plain");
}
