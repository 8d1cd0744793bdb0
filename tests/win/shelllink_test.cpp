#include "win/ShellLink.h"

#include "win/FileIo.h"
#include "win/Registry.h"
#include "win/WinUser.h"

#include "machine/root/MachineRoot.h"
#include "machine/links/ShellLinkFile.h"
#include "machine/text/Utf16.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using machine::MachineRoot;
using testing_support::ScopedEnv;
using testing_support::TestFolder;

namespace {

std::vector<std::uint8_t> bytesOf(const fs::path& file)
{
    std::string text = testing_support::readFile(file);
    // With two iterators the braces pick the range constructor, because iterators cannot be list
    // elements of a byte vector. Each char is converted to an unsigned byte, so 0xFF becomes 255
    // and not -1.
    return {text.begin(), text.end()};
}

// Reads four little-endian bytes, so 4C 00 00 00 gives 0x4C. A file that is too short makes at()
// throw, which fails the test instead of reading past the end.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    // The bytes are promoted to int before the shift. Only the top byte can reach the sign bit, so
    // it alone is made unsigned first.
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | std::uint32_t(b.at(at + 3)) << 24;
}

std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

std::uint64_t le64(const std::vector<std::uint8_t>& b, std::size_t at)
{
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return le32(b, at) | std::uint64_t(le32(b, at + 4)) << 32;
}

// Turns UTF-8 test text into the UTF-16 that IPersistFile takes. The result is a temporary, so its
// c_str() holds only until the end of the full expression that calls this.
std::u16string wide(std::string_view text) { return machine::utf8ToUtf16(text); }

// Every entry under a folder, relative to it, so a test can see that nothing else appeared.
std::set<std::string> entriesUnder(const fs::path& folder)
{
    std::set<std::string> entries;
    // Folders count as entries too, so a stray folder shows up as well as a stray file. The set
    // sorts the names, which makes comparisons independent of the order the directory is read in.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries.insert(fs::relative(entry.path(), folder).string());
    return entries;
}

// Owns one link object through two interfaces, and so holds two references. Everything a test
// obtains beyond these must be released before the scope ends, or the count check in the
// destructor fails.
struct LinkObject {
    IShellLinkA* link = nullptr;
    IPersistFile* file = nullptr;

    LinkObject()
    {
        EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<LPVOID*>(&link)),
                  S_OK);
        EXPECT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    }
    ~LinkObject()
    {
        file->Release();
        // The file reference is already gone, so this must be the last one. A count above zero
        // means that the test or a call under test kept a reference.
        EXPECT_EQ(link->Release(), 0u);
    }
};

// The members are constructed before SetUp runs, so the environment variable already names the
// temporary folder when the machine root is reset and asked for. TearDown runs before the members
// are destroyed, while the folder and the variable still exist.
class ShellLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        MachineRoot::reset();
        // An ASSERT in SetUp stops the test body from running at all, so the tests can take a
        // working root for granted.
        ASSERT_NE(MachineRoot::current(), nullptr) << MachineRoot::error();
        fs::create_directories(drive() / "Tools");
    }
    void TearDown() override { MachineRoot::reset(); }

    fs::path drive() const { return m_tmp / "machine/drive_c"; }
    fs::path startup() const { return drive() / "WINDOWS/Start Menu/Programs/StartUp"; }

    // The steps the Add command takes for a startup shortcut.
    static HRESULT createLink(std::string_view linkPath, const char* target, const char* description,
                              BOOL remember = TRUE)
    {
        // The result is not checked, because a missing target gives S_FALSE and many tests link to
        // files that do not exist. Only the outcome of Save is returned.
        LinkObject object;
        object.link->SetPath(target);
        object.link->SetDescription(description);
        return object.file->Save(wide(linkPath).c_str(), remember);
    }

    // Must be declared before m_root, whose initialiser builds its value from this folder.
    TestFolder m_tmp;
    ScopedEnv m_root{"PELLOMARCH_ROOT", (m_tmp / "machine").string()};
};

const IID kUnknownIid = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

// Each case changes one thing about a valid request, so the expected code can only come from that
// change. The interface ID in the first case serves merely as a GUID that is not the link's class.
TEST(ShellLinkComTest, CreateInstanceRefusesWhatItDoesNotServe)
{
    // Lends a live outer object to the aggregation case. Its destructor expects a count of zero,
    // so a refused call must not have kept a reference to it.
    LinkObject outer;
    struct Case {
        const char* what;
        const CLSID& clsid;
        IUnknown* outer;
        DWORD context;
        const IID& iid;
        HRESULT expected;
    } cases[] = {
        {"another class", IID_IPersistFile, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, REGDB_E_CLASSNOTREG},
        {"out of process", CLSID_ShellLink, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellLinkA, REGDB_E_CLASSNOTREG},
        {"aggregated", CLSID_ShellLink, outer.link, CLSCTX_INPROC_SERVER, IID_IUnknown, CLASS_E_NOAGGREGATION},
        {"unknown interface", CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, kUnknownIid, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        // Starts non-null so that the null check below proves the failing call wrote to it.
        void* object = &outer; // must be cleared
        EXPECT_EQ(CoCreateInstance(c.clsid, c.outer, c.context, c.iid, &object), c.expected) << c.what;
        EXPECT_EQ(object, nullptr) << c.what;
    }
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, nullptr), E_POINTER);
}

TEST(ShellLinkComTest, InterfacesShareOneObjectAndItsCount)
{
    IPersistFile* file = nullptr;
    // Offering both contexts succeeds because the in-process one is among them. The local server
    // alone is refused in the test above.
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                               IID_IPersistFile, reinterpret_cast<LPVOID*>(&file)),
              S_OK);
    IShellLinkA* link = nullptr;
    ASSERT_EQ(file->QueryInterface(IID_IShellLinkA, reinterpret_cast<void**>(&link)), S_OK);
    IUnknown* viaFile = nullptr;
    IUnknown* viaLink = nullptr;
    ASSERT_EQ(file->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaFile)), S_OK);
    ASSERT_EQ(link->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaLink)), S_OK);
    // COM defines identity by IUnknown: asked through any interface, one object must give the same
    // pointer.
    EXPECT_EQ(viaFile, viaLink);

    void* none = link;
    // A refused query must clear the output and add no reference. The counts further down would be
    // one too high if it did.
    EXPECT_EQ(file->QueryInterface(kUnknownIid, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    CLSID clsid {};
    EXPECT_EQ(file->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_ShellLink);

    // Creation and three successful queries make four references, so this is the fifth. The two
    // releases through link pair with this AddRef and with the query that returned link, which
    // leaves file with the last one.
    EXPECT_EQ(link->AddRef(), 5u);
    EXPECT_EQ(viaFile->Release(), 4u);
    EXPECT_EQ(viaLink->Release(), 3u);
    EXPECT_EQ(link->Release(), 2u);
    EXPECT_EQ(link->Release(), 1u);
    EXPECT_EQ(file->Release(), 0u); // the sanitizer reports a leak or a double free here
}

TEST(ShellLinkComTest, InitialisationCountsItsCalls)
{
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE is a success that means already initialised, so this call needs its own
    // CoUninitialize as well. The later S_OK shows that two calls brought the count back to zero.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}

TEST_F(ShellLinkTest, SavesIntoTheStartupFolderThroughItsShortName)
{
    // The short name stands for the folder Start Menu, and the other folders differ from the disk
    // in case. The link must land in the existing folder without a second one appearing beside it.
    const std::string linkPath = "C:\\WINDOWS\\startm~1\\programs\\startup\\Backup.Agent.Lnk";
    LinkObject object;
    object.link->SetPath("C:\\Tools\\Backup.Agent.exe");
    object.link->SetDescription("Backup.Agent.Lnk");
    // S_OK means there are unsaved changes and S_FALSE means there are none. Both are success
    // codes, so SUCCEEDED could not tell them apart.
    EXPECT_EQ(object.file->IsDirty(), S_OK);
    ASSERT_EQ(object.file->Save(wide(linkPath).c_str(), TRUE), S_OK);
    EXPECT_EQ(object.file->IsDirty(), S_FALSE);

    EXPECT_EQ(entriesUnder(startup()), std::set<std::string>{"Backup.Agent.Lnk"});
    auto link = machine::decodeShellLink(bytesOf(startup() / "Backup.Agent.Lnk"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->targetPath, "C:\\Tools\\Backup.Agent.exe");
    EXPECT_EQ(link->description, "Backup.Agent.Lnk");

    LPWSTR current = nullptr;
    ASSERT_EQ(object.file->GetCurFile(&current), S_OK);
    // The path comes back as it was passed to Save, short name and case included, not as it is
    // spelled on disk. The caller owns the string and frees it with CoTaskMemFree.
    EXPECT_EQ(std::u16string(current), wide(linkPath));
    CoTaskMemFree(current);
}

TEST_F(ShellLinkTest, SaveWithoutRememberKeepsNoCurrentFile)
{
    LinkObject object;
    object.link->SetPath("C:\\Tools\\x.exe");
    ASSERT_EQ(object.file->Save(u"C:\\Tools\\x.Lnk", FALSE), S_OK);
    // A non-null start value, never dereferenced, lets the check below prove that GetCurFile
    // clears the pointer when there is no current file.
    LPWSTR current = reinterpret_cast<LPWSTR>(&object);
    EXPECT_EQ(object.file->GetCurFile(&current), S_FALSE);
    EXPECT_EQ(current, nullptr);
    EXPECT_TRUE(fs::exists(drive() / "Tools/x.Lnk"));
}

TEST_F(ShellLinkTest, FailedSaveCreatesNothing)
{
    // The prefix has 9 characters, the name 246 and the extension 4, which makes 259 and leaves
    // one place in MAX_PATH for the terminator. The case in the table with one more n reaches 260
    // and must fail.
    const std::string longest = "C:\\Tools\\" + std::string(250 - 4, 'n') + ".Lnk"; // 259 characters
    ASSERT_EQ(longest.size(), MAX_PATH - 1);
    // A folder with something in it holds the name of one link. It has to exist before the listing
    // is taken, or it would count as a change itself.
    fs::create_directories(drive() / "Tools/Busy.Lnk/inside");

    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing folder", "C:\\Tools\\Missing\\x.Lnk"},
        {"missing folder of the startup path", "C:\\WINDOWS\\startm~2\\programs\\startup\\x.Lnk"},
        {"one character too long", "C:\\Tools\\" + std::string(250 - 3, 'n') + ".Lnk"},
        {"name Windows cannot hold", "C:\\Tools\\a*b.Lnk"},
        {"drive that does not exist", "Q:\\x.Lnk"},
        {"empty path", ""},
        {"folder in the link's place", "C:\\Tools\\Busy.Lnk"},
    };
    // Lists the whole temporary folder, not just the drive, so leftovers beside drive_c would be
    // noticed too.
    const auto before = entriesUnder(m_tmp.path());
    for (const Case& c : cases) {
        LinkObject object;
        object.link->SetPath("C:\\Tools\\x.exe");
        object.link->SetDescription("x.Lnk");
        // Any failure code will do. What matters is the state afterwards: the same entries on
        // disk, no current file, and an object that still counts as changed.
        EXPECT_TRUE(FAILED(object.file->Save(wide(c.path).c_str(), TRUE))) << c.what;
        EXPECT_EQ(entriesUnder(m_tmp.path()), before) << c.what;
        LPWSTR current = nullptr;
        EXPECT_EQ(object.file->GetCurFile(&current), S_FALSE) << c.what;
        EXPECT_EQ(object.file->IsDirty(), S_OK) << c.what;
    }

    // The longest allowed path must work, which shows that the limit is not one character too
    // strict.
    EXPECT_EQ(createLink(longest, "C:\\Tools\\x.exe", "x.Lnk"), S_OK);
    EXPECT_TRUE(fs::exists(drive() / "Tools" / (std::string(250 - 4, 'n') + ".Lnk")));
}

TEST_F(ShellLinkTest, RelativeNameIsTakenFromTheCurrentFolder)
{
    const fs::path before = fs::current_path();
    fs::current_path(drive() / "Tools");
    const HRESULT hr = createLink("rel.Lnk", "C:\\Tools\\x.exe", "rel.Lnk");
    // Put back before the checks, with the result kept in hr, so the rest of the process does not
    // run in a folder that belongs to this test.
    fs::current_path(before);
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(fs::exists(drive() / "Tools/rel.Lnk"));
}

TEST_F(ShellLinkTest, TextTooLongForTheFormatIsRefused)
{
    // The format stores a text's length in 16 bits, at most 0xFFFF characters. This is 0x10000,
    // one too many, and would wrap to a length of zero if it were written. The refusal must leave
    // no partial file either.
    const std::string description(0x10000, 'd');
    EXPECT_TRUE(FAILED(createLink("C:\\Tools\\x.Lnk", "C:\\Tools\\x.exe", description.c_str())));
    EXPECT_TRUE(fs::is_empty(drive() / "Tools"));
}

TEST_F(ShellLinkTest, ReplacesAnExistingFileWhateverItsCase)
{
    // The host file system may tell upper from lower case, so saving under the other spelling
    // could create a second file. The link must take over the existing file and keep its name as
    // it stands on disk.
    testing_support::writeFile(startup() / "backup.agent.lnk", "not a link");
    ASSERT_EQ(createLink("C:\\WINDOWS\\startm~1\\programs\\startup\\Backup.Agent.Lnk", "C:\\Tools\\Backup.Agent.exe",
                         "Backup.Agent.Lnk"),
              S_OK);
    ASSERT_EQ(entriesUnder(startup()), std::set<std::string>{"backup.agent.lnk"});
    auto link = machine::decodeShellLink(bytesOf(startup() / "backup.agent.lnk"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->targetPath, "C:\\Tools\\Backup.Agent.exe");

    // The second round replaces a valid link instead of plain text, and the old target must not
    // survive in it.
    ASSERT_EQ(createLink("C:\\WINDOWS\\startm~1\\programs\\startup\\Backup.Agent.Lnk", "C:\\Tools\\Other.exe",
                         "Backup.Agent.Lnk"),
              S_OK);
    EXPECT_EQ(entriesUnder(startup()).size(), 1u);
    EXPECT_EQ(machine::decodeShellLink(bytesOf(startup() / "backup.agent.lnk"))->targetPath, "C:\\Tools\\Other.exe");
}

TEST_F(ShellLinkTest, HeaderDescribesAnExistingTarget)
{
    testing_support::writeFile(drive() / "Tools/agent.exe", std::string(1234, 'x'));
    // 2001-02-03 04:05:06.7 UTC, as a FILETIME
    const struct timespec times[2] = {{981173106, 700000000}, {981173106, 700000000}};
    // The first entry sets the access time and the second the modification time, which is the one
    // compared with WriteTime.
    ASSERT_EQ(::utimensat(AT_FDCWD, (drive() / "Tools/agent.exe").c_str(), times, 0), 0);
    // A FILETIME counts 100 ns steps from 1601, which is 11644473600 seconds before 1970. The 0.7
    // seconds add 7000000 steps, so the value is 126256467067000000.
    const std::uint64_t fileTime = (981173106ull + 11644473600ull) * 10000000ull + 7000000ull;

    // The target is spelled in capitals while the file on disk is lower case. The size and times
    // below can only be right if it was found regardless of case.
    ASSERT_EQ(createLink("C:\\Tools\\agent.Lnk", "C:\\TOOLS\\AGENT.EXE", "agent.Lnk"), S_OK);
    const auto b = bytesOf(drive() / "Tools/agent.Lnk");

    EXPECT_EQ(le32(b, 0x00), 0x4Cu); // HeaderSize
    const std::vector<std::uint8_t> clsid(b.begin() + 4, b.begin() + 20);
    EXPECT_EQ(clsid, (std::vector<std::uint8_t>{0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00,
                                                0x00, 0x00, 0x00, 0x00, 0x46}));
    EXPECT_EQ(le32(b, 0x14), 0x86u); // HasLinkInfo | HasName | IsUnicode, and nothing else
    EXPECT_EQ(le32(b, 0x18), 0x20u); // FILE_ATTRIBUTE_ARCHIVE
    EXPECT_EQ(le64(b, 0x2C), fileTime); // WriteTime
    EXPECT_NE(le64(b, 0x1C), 0u);        // CreationTime
    EXPECT_EQ(le32(b, 0x34), 1234u);     // FileSize
    EXPECT_EQ(le32(b, 0x38), 0u);        // IconIndex
    EXPECT_EQ(le32(b, 0x3C), 1u);        // ShowCommand: SW_SHOWNORMAL
    EXPECT_EQ(le16(b, 0x40), 0u);        // HotKey
    // The three fields fill the header's last ten bytes, 0x42 to 0x4B. Joined with OR they give
    // zero only if each of them is zero.
    EXPECT_EQ(le16(b, 0x42) | le32(b, 0x44) | le32(b, 0x48), 0u);

    // LinkInfo: VolumeID and the local base path, exactly as SetPath was given it.
    const std::size_t info = 0x4C;
    // LinkInfo starts right after the 0x4C bytes of the header, since the flags announce no item
    // list in between. Its first field is its total size, which is how the texts behind it are
    // found.
    const std::uint32_t infoSize = le32(b, info);
    EXPECT_EQ(le32(b, info + 8), 1u); // VolumeIDAndLocalBasePath
    // Offsets inside LinkInfo count from its own start. The one at +12 leads to the VolumeID,
    // whose drive type lies 4 bytes in; the one at +16 below leads to the base path.
    EXPECT_EQ(le32(b, info + le32(b, info + 12) + 4), 3u); // DRIVE_FIXED
    const char* basePath = reinterpret_cast<const char*>(b.data() + info + le32(b, info + 16));
    EXPECT_STREQ(basePath, "C:\\TOOLS\\AGENT.EXE");

    // StringData: NAME_STRING in UTF-16, then the terminal block.
    const std::size_t name = info + infoSize;
    // The length counts characters, not bytes, and no terminator is stored. It is asserted because
    // the next check reads nine characters from here.
    ASSERT_EQ(le16(b, name), 9u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(b.data() + name + 2), 9), u"agent.Lnk");
    // After the 2-byte length come 18 bytes of text and the 4-byte terminal block, with nothing
    // behind them.
    EXPECT_EQ(b.size(), name + 2 + 18 + 4);
    EXPECT_EQ(le32(b, b.size() - 4), 0u);
}

TEST_F(ShellLinkTest, HeaderOfAMissingTargetOrAFolder)
{
    // A target that does not exist is no reason to refuse the link. The header fields that would
    // describe it stay zero.
    ASSERT_EQ(createLink("C:\\Tools\\gone.Lnk", "C:\\Tools\\gone.exe", "gone.Lnk"), S_OK);
    auto gone = machine::decodeShellLink(bytesOf(drive() / "Tools/gone.Lnk"));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->fileAttributes, 0u);
    EXPECT_EQ(gone->fileSize, 0u);
    EXPECT_EQ(gone->writeTime, 0u);

    ASSERT_EQ(createLink("C:\\Tools\\folder.Lnk", "C:\\WINDOWS", "folder.Lnk"), S_OK);
    auto folder = machine::decodeShellLink(bytesOf(drive() / "Tools/folder.Lnk"));
    ASSERT_TRUE(folder);
    // 0x10 is FILE_ATTRIBUTE_DIRECTORY. A folder has attributes to record, but its size is given
    // as zero.
    EXPECT_EQ(folder->fileAttributes, 0x10u);
    EXPECT_EQ(folder->fileSize, 0u);
}

TEST_F(ShellLinkTest, LoadReadsBackWhatSaveWrote)
{
    testing_support::writeFile(drive() / "Tools/Märk €.exe", "12345");
    {
        LinkObject object;
        object.link->SetPath("C:\\Tools\\Märk €.exe");
        object.link->SetDescription("Märk €.Lnk");
        object.link->SetArguments("/quiet \"x y\"");
        object.link->SetWorkingDirectory("C:\\Tools");
        ASSERT_EQ(object.file->Save(u"C:\\Tools\\Märk €.Lnk", TRUE), S_OK);
    }

    LinkObject object;
    // The name differs in case even in the letter Ä, so the lookup has to fold more than ASCII.
    // This object has had nothing set, so all it returns below comes from the file.
    ASSERT_EQ(object.file->Load(u"c:\\tools\\MÄRK €.LNK", STGM_READ), S_OK);
    char text[MAX_PATH];
    WIN32_FIND_DATAA found {};
    EXPECT_EQ(object.link->GetPath(text, MAX_PATH, &found, 0), S_OK);
    EXPECT_STREQ(text, "C:\\Tools\\Märk €.exe");
    EXPECT_STREQ(found.cFileName, "Märk €.exe");
    EXPECT_EQ(found.nFileSizeLow, 5u);
    EXPECT_EQ(found.dwFileAttributes, 0x20u);
    EXPECT_EQ(object.link->GetDescription(text, MAX_PATH), S_OK);
    EXPECT_STREQ(text, "Märk €.Lnk");
    EXPECT_EQ(object.link->GetArguments(text, MAX_PATH), S_OK);
    EXPECT_STREQ(text, "/quiet \"x y\"");
    EXPECT_EQ(object.link->GetWorkingDirectory(text, MAX_PATH), S_OK);
    EXPECT_STREQ(text, "C:\\Tools");
    // A buffer of 5 holds four characters and the terminator. The path is cut to fit and the call
    // still succeeds.
    EXPECT_EQ(object.link->GetPath(text, 5, nullptr, 0), S_OK);
    EXPECT_STREQ(text, "C:\\T");

    // Saved back without a name, it goes where it came from.
    object.link->SetDescription("again");
    // With no name given, Save uses the current file, which Load has set here.
    ASSERT_EQ(object.file->Save(nullptr, FALSE), S_OK);
    EXPECT_EQ(machine::decodeShellLink(bytesOf(drive() / "Tools/Märk €.Lnk"))->description, "again");
    // The target and one link. A third entry would mean that the capitalised name given to Load
    // had become a file of its own.
    EXPECT_EQ(entriesUnder(drive() / "Tools").size(), 2u);
}

TEST_F(ShellLinkTest, LoadRefusesWhatIsNotALink)
{
    testing_support::writeFile(drive() / "Tools/text.Lnk", "just some text, long enough to be read as a header......");
    struct Case {
        const char16_t* path;
        HRESULT expected;
    } cases[] = {
        {u"C:\\Tools\\text.Lnk", E_FAIL},
        {u"C:\\Tools\\none.Lnk", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {u"C:\\Tools", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
    };
    for (const Case& c : cases) {
        LinkObject object;
        EXPECT_EQ(object.file->Load(c.path, STGM_READ), c.expected);
        LPWSTR current = nullptr;
        // A failed load must not leave the refused path as the current file, or a later Save
        // without a name would write there.
        EXPECT_EQ(object.file->GetCurFile(&current), S_FALSE);
    }
}

constexpr const char* kMachineEnvironment = "System\\CurrentControlSet\\Control\\Session Manager\\Environment";

// The machine's environment (or, under HKEY_CURRENT_USER, the user's), as the system keeps it in
// the registry.
void setEnvironment(const char* name, const std::string& value, HKEY root = HKEY_LOCAL_MACHINE,
                    const char* keyName = kMachineEnvironment, DWORD type = REG_EXPAND_SZ)
{
    HKEY key = nullptr;
    // The assertion returns from this helper only, not from the calling test, and it leaves before
    // the key is used.
    ASSERT_EQ(RegCreateKeyExA(root, keyName, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    // The size includes the terminator, which string values in the registry are stored with.
    // EXPECT lets the function go on after a failure, so the key is still closed.
    EXPECT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

std::string pathOf(IShellLinkA* link)
{
    // The start text would show up in a comparison if GetPath wrote nothing, even where an empty
    // path is expected.
    char text[MAX_PATH] = "unset";
    link->GetPath(text, MAX_PATH, nullptr, 0);
    return text;
}

// A target as the command line hands it over: quoted, with doubled or forward slashes, relative,
// with "." and "..", a bare program name, without its extension.
TEST_F(ShellLinkTest, SetPathKeepsTheFullTargetOfWhatWasTyped)
{
    const fs::path windows = drive() / "WINDOWS";
    for (const fs::path& file : {drive() / "Tools/agent.exe", drive() / "Tools/order.exe", drive() / "Tools/order.cmd",
                                 windows / "system32/sysonly.exe", windows / "system32/both.exe", windows / "both.exe",
                                 windows / "winonly.com", drive() / "Extra/pathonly.bat", drive() / "Extra/both.bat",
                                 drive() / "UserBin/useronly.exe", drive() / "UserBin/pathonly.bat",
                                 drive() / "UserBin/mine.exe", drive() / "Tools/mine.exe",
                                 drive() / "Program Files/Vendor/vendoronly.exe"})
        testing_support::writeFile(file, "x");
    setEnvironment("PATH", "%SystemRoot%\\system32;%SYSTEMROOT%;C:\\Extra;%USERPROFILE%\\bin;C:\\Missing;%ProgramFiles%\\Vendor");
    setEnvironment("Path", "C:\\Missing;%windir%\\..\\UserBin", HKEY_CURRENT_USER, "Environment", REG_SZ);
    setEnvironment("PATHEXT", ".CMD;.EXE;.COM;.BAT");

    struct Case {
        const char* typed;
        const char* expected;
        HRESULT hr;
    } cases[] = {
        {"\"C:\\Tools\\agent.exe\"", "C:\\Tools\\agent.exe", S_OK},
        {"C:\\\\Tools\\\\\\agent.exe", "C:\\Tools\\agent.exe", S_OK},
        {"c:/Tools//agent.exe", "C:\\Tools\\agent.exe", S_OK},
        {"C:\\TOOLS\\AGENT.EXE", "C:\\TOOLS\\AGENT.EXE", S_OK},
        {"C:\\Tools\\AGENT", "C:\\Tools\\agent.exe", S_OK},
        {"C:\\Tools\\order", "C:\\Tools\\order.cmd", S_OK}, // in the order of PATHEXT
        {"sysonly", "C:\\WINDOWS\\system32\\sysonly.exe", S_OK},
        {"\"winonly\"", "C:\\WINDOWS\\winonly.com", S_OK},
        {"pathonly.bat", "C:\\Extra\\pathonly.bat", S_OK}, // also in the user's PATH
        {"both", "C:\\WINDOWS\\system32\\both.exe", S_OK}, // system32 first, the machine's PATH last
        {"useronly", "C:\\UserBin\\useronly.exe", S_OK},    // the user's PATH after the machine's
        {"vendoronly", "C:\\Program Files\\Vendor\\vendoronly.exe", S_OK}, // a folder naming a prefix's variable
        {"mine", "C:\\UserBin\\mine.exe", S_OK},            // and before the current folder
        {"agent", "C:\\Tools\\agent.exe", S_OK},            // the current folder after the path
        {"agent.exe", "C:\\Tools\\agent.exe", S_OK},
        {"\\Tools\\agent.exe", "C:\\Tools\\agent.exe", S_OK},
        {"C:\\Tools\\.\\..\\Tools\\agent.exe", "C:\\Tools\\agent.exe", S_OK},
        {"C:\\..\\..\\Tools\\agent", "C:\\Tools\\agent.exe", S_OK}, // ".." at the root stays there
        {"..\\Tools\\.\\agent.exe", "C:\\Tools\\agent.exe", S_OK},
        {".", "C:\\Tools", S_OK},
        {"c:\\nothing\\..\\missing", "C:\\missing", S_FALSE},
        {"sub\\tool.exe", "C:\\Tools\\sub\\tool.exe", S_FALSE},
        {"missing", "C:\\Tools\\missing", S_FALSE},
        {"c:\\nothing\\\\file", "C:\\nothing\\file", S_FALSE},
        {"\"", "", S_OK},
        {"", "", S_OK},
    };
    const fs::path before = fs::current_path();
    fs::current_path(drive() / "Tools");
    for (const Case& c : cases) {
        LinkObject object;
        EXPECT_EQ(object.link->SetPath(c.typed), c.hr) << c.typed;
        EXPECT_EQ(pathOf(object.link), c.expected) << c.typed;
        if (*c.expected) {
            // What is saved is what GetPath gives, whatever the current folder is when it is read.
            ASSERT_EQ(object.file->Save(u"C:\\Tools\\typed.Lnk", FALSE), S_OK) << c.typed;
            EXPECT_EQ(machine::decodeShellLink(bytesOf(drive() / "Tools/typed.Lnk"))->targetPath, c.expected) << c.typed;
        }
    }
    fs::current_path(before);
}

TEST_F(ShellLinkTest, BarePathSearchNeedsNoEnvironmentInTheRegistry)
{
    testing_support::writeFile(drive() / "WINDOWS/system32/sysonly.exe", "x");
    LinkObject object;
    // The test writes no PATH or PATHEXT, so system32 and the .exe extension must be tried without
    // them.
    EXPECT_EQ(object.link->SetPath("sysonly"), S_OK);
    EXPECT_EQ(pathOf(object.link), "C:\\WINDOWS\\system32\\sysonly.exe");
}

TEST_F(ShellLinkTest, NullClearsDescriptionArgumentsAndWorkingDirectory)
{
    LinkObject object;
    object.link->SetPath("C:\\Tools\\x.exe");
    // Pairs each setter with its getter as member pointers, so one loop puts the three properties
    // through the same steps.
    struct Case {
        const char* what;
        HRESULT (IShellLinkA::*set)(LPCSTR);
        HRESULT (IShellLinkA::*get)(LPSTR, int);
    } cases[] = {
        {"description", &IShellLinkA::SetDescription, &IShellLinkA::GetDescription},
        {"arguments", &IShellLinkA::SetArguments, &IShellLinkA::GetArguments},
        {"working directory", &IShellLinkA::SetWorkingDirectory, &IShellLinkA::GetWorkingDirectory},
    };
    for (const Case& c : cases) {
        // Sets a text first, so that the null has something to clear.
        ASSERT_EQ((object.link->*c.set)("something"), S_OK) << c.what;
        EXPECT_EQ((object.link->*c.set)(nullptr), S_OK) << c.what;
        char text[16] = "unset";
        EXPECT_EQ((object.link->*c.get)(text, sizeof text), S_OK) << c.what;
        EXPECT_STREQ(text, "") << c.what;
    }
    ASSERT_EQ(object.file->Save(u"C:\\Tools\\x.Lnk", FALSE), S_OK);
    // 0x82 is 0x02 for LinkInfo plus 0x80 for Unicode. A description would add 0x04, as the 0x86
    // in the header test shows, so a cleared text is left out and not stored empty.
    EXPECT_EQ(le32(bytesOf(drive() / "Tools/x.Lnk"), 0x14), 0x82u); // no name, arguments or folder
}

// Another handle of this process on the link file, opened with or without sharing.
TEST_F(ShellLinkTest, SaveAndLoadHonourTheShareModeOfAnOpenHandle)
{
    ASSERT_EQ(createLink("C:\\Tools\\x.Lnk", "C:\\Tools\\x.exe", "first"), S_OK);
    const std::string saved = testing_support::readFile(drive() / "Tools/x.Lnk");
    const HRESULT violation = HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
    // Save needs the other handle to share writing, and Load needs it to share reading. The check
    // runs the other way too: Save succeeds beside a handle that reads and writes, so its own open
    // must share both.
    struct Case {
        DWORD access;
        DWORD share;
        HRESULT save;
        HRESULT load;
    } cases[] = {
        {GENERIC_READ, 0, violation, violation},
        {GENERIC_READ, FILE_SHARE_READ, violation, S_OK},
        {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, S_OK, violation},
        {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, S_OK, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "share " << c.share);
        // Under another spelling of the name: it is the same file.
        HANDLE other = CreateFileA("c:\\TOOLS\\X.LNK", c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        {
            LinkObject object;
            object.link->SetPath("C:\\Tools\\x.exe");
            // The target and the description equal those of the first link, so a save that goes
            // through writes the same bytes as before.
            object.link->SetDescription("first");
            EXPECT_EQ(object.file->Save(u"C:\\Tools\\x.Lnk", TRUE), c.save);
            // Only a save that went through clears the changed state; a sharing violation leaves
            // it set.
            EXPECT_EQ(object.file->IsDirty(), c.save == S_OK ? S_FALSE : S_OK);
        }
        // Holds in every case: a refused save must not touch the file, and a permitted one writes
        // identical content.
        EXPECT_EQ(testing_support::readFile(drive() / "Tools/x.Lnk"), saved);
        LinkObject object;
        EXPECT_EQ(object.file->Load(u"C:\\Tools\\x.Lnk", STGM_READ), c.load);
        EXPECT_EQ(CloseHandle(other), TRUE);
        // Once the handle is closed, nothing stands in the way.
        EXPECT_EQ(object.file->Load(u"C:\\Tools\\x.Lnk", STGM_READ), S_OK);
        // Writes the loaded content back to the file it came from, so the next case again starts
        // from the saved bytes.
        EXPECT_EQ(object.file->Save(nullptr, FALSE), S_OK);
    }
}

TEST_F(ShellLinkTest, ShowCommandHotkeyAndIconSurviveSaveAndLoad)
{
    // The low byte of a hotkey is the key and the high byte holds the modifiers, so Ctrl+Alt+B is
    // 0x0642 and Shift+F1 is 0x0170. The rows also cover a negative icon index, no hotkey and no
    // icon.
    struct Case {
        int showCmd;
        WORD hotkey;
        const char* icon;
        int index;
    } cases[] = {
        {SW_SHOWMINNOACTIVE, static_cast<WORD>((HOTKEYF_CONTROL | HOTKEYF_ALT) << 8 | 'B'), "C:\\WINDOWS\\system32\\shell32.dll", 3},
        {SW_SHOWMAXIMIZED, 0, "C:\\Tools\\M\xC3\xA4rk.ico", -2},
        {SW_SHOWNORMAL, HOTKEYF_SHIFT << 8 | 0x70 /* F1 */, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon);
        {
            LinkObject object;
            object.link->SetPath("C:\\Tools\\x.exe");
            EXPECT_EQ(object.link->SetShowCmd(c.showCmd), S_OK);
            EXPECT_EQ(object.link->SetHotkey(c.hotkey), S_OK);
            EXPECT_EQ(object.link->SetIconLocation(c.icon, c.index), S_OK);
            ASSERT_EQ(object.file->Save(u"C:\\Tools\\x.Lnk", FALSE), S_OK);
        }
        const auto b = bytesOf(drive() / "Tools/x.Lnk");
        // The index is signed: -2 is stored as 0xFFFFFFFE and needs the cast to compare equal.
        EXPECT_EQ(static_cast<std::int32_t>(le32(b, 0x38)), c.index);
        EXPECT_EQ(le32(b, 0x3C), static_cast<std::uint32_t>(c.showCmd));
        EXPECT_EQ(le16(b, 0x40), c.hotkey);
        EXPECT_EQ((le32(b, 0x14) & 0x40) != 0, *c.icon != '\0'); // HasIconLocation

        LinkObject object;
        ASSERT_EQ(object.file->Load(u"C:\\Tools\\x.Lnk", STGM_READ), S_OK);
        // The start values match no row of the table, so a getter that reports success without
        // writing is caught.
        int show = -1;
        WORD hotkey = 0xFFFF;
        char icon[MAX_PATH] = "unset";
        int index = 99;
        EXPECT_EQ(object.link->GetShowCmd(&show), S_OK);
        EXPECT_EQ(show, c.showCmd);
        EXPECT_EQ(object.link->GetHotkey(&hotkey), S_OK);
        EXPECT_EQ(hotkey, c.hotkey);
        EXPECT_EQ(object.link->GetIconLocation(icon, MAX_PATH, &index), S_OK);
        EXPECT_STREQ(icon, c.icon);
        EXPECT_EQ(index, c.index);
    }
    // A new object must already show a normal window, without SetShowCmd having been called.
    LinkObject fresh;
    int show = -1;
    EXPECT_EQ(fresh.link->GetShowCmd(&show), S_OK);
    EXPECT_EQ(show, SW_SHOWNORMAL);
    EXPECT_EQ(fresh.link->GetHotkey(nullptr), E_INVALIDARG);
    EXPECT_EQ(fresh.link->GetIconLocation(nullptr, MAX_PATH, &show), E_INVALIDARG);
}

// The wide interface is the same object: what one sets, the other reads, in its own encoding.
TEST_F(ShellLinkTest, WideInterfaceSharesTheObject)
{
    testing_support::writeFile(drive() / "Tools/M\xC3\xA4rk \xE2\x82\xAC.exe", "12345");
    LinkObject object;
    // Together with the fixture's two references, the five queries that follow bring the count to
    // seven. Each is given back by its own Release, the one through wideLink last.
    IShellLinkW* wideLink = nullptr;
    ASSERT_EQ(object.link->QueryInterface(IID_IShellLinkW, reinterpret_cast<void**>(&wideLink)), S_OK);
    IShellLinkA* back = nullptr;
    ASSERT_EQ(wideLink->QueryInterface(IID_IShellLinkA, reinterpret_cast<void**>(&back)), S_OK);
    EXPECT_EQ(back, object.link);
    IUnknown* viaWide = nullptr;
    IUnknown* viaAnsi = nullptr;
    ASSERT_EQ(wideLink->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaWide)), S_OK);
    ASSERT_EQ(object.link->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaAnsi)), S_OK);
    EXPECT_EQ(viaWide, viaAnsi);
    IPersistFile* file = nullptr;
    ASSERT_EQ(wideLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    EXPECT_EQ(file, object.file);
    EXPECT_EQ(viaWide->Release(), 6u); // the fixture's two, back, viaAnsi, file and wideLink
    EXPECT_EQ(viaAnsi->Release(), 5u);
    EXPECT_EQ(back->Release(), 4u);
    EXPECT_EQ(file->Release(), 3u);

    // The wide setter resolves targets like the narrow one: the quotes go, the drive letter
    // becomes upper case and .exe is added from the file on disk.
    EXPECT_EQ(wideLink->SetPath(u"\"c:\\Tools\\M\u00E4rk \u20AC\""), S_OK);
    EXPECT_EQ(wideLink->SetDescription(u"d\u00E9j\u00E0"), S_OK);
    // This character lies outside Latin-1, so it survives only if the text is kept in a Unicode
    // form.
    EXPECT_EQ(wideLink->SetIconLocation(u"C:\\\u65E5.ico", 1), S_OK);
    EXPECT_EQ(pathOf(object.link), "C:\\Tools\\M\xC3\xA4rk \xE2\x82\xAC.exe");
    char text[MAX_PATH];
    EXPECT_EQ(object.link->GetDescription(text, MAX_PATH), S_OK);
    // The narrow interface speaks UTF-8, so each accented letter comes back as two bytes.
    EXPECT_STREQ(text, "d\xC3\xA9j\xC3\xA0");

    object.link->SetArguments("/x \xE2\x82\xAC");
    // This name hides the helper function wide() for the rest of the test, so paths are written as
    // u"" literals here.
    WCHAR wide[MAX_PATH];
    EXPECT_EQ(wideLink->GetArguments(wide, MAX_PATH), S_OK);
    EXPECT_EQ(std::u16string(wide), u"/x \u20AC");
    int index = 0;
    EXPECT_EQ(wideLink->GetIconLocation(wide, MAX_PATH, &index), S_OK);
    EXPECT_EQ(std::u16string(wide), u"C:\\\u65E5.ico");
    EXPECT_EQ(index, 1);
    EXPECT_EQ(wideLink->SetArguments(nullptr), S_OK);
    EXPECT_EQ(wideLink->GetArguments(wide, MAX_PATH), S_OK);
    EXPECT_EQ(std::u16string(wide), u"");

    WIN32_FIND_DATAW found {};
    EXPECT_EQ(wideLink->GetPath(wide, 6, &found, 0), S_OK);
    EXPECT_EQ(std::u16string(wide), u"C:\\To"); // cut to the buffer, in characters
    // Only the path is cut to its buffer; the find data still carries the whole file name.
    EXPECT_EQ(std::u16string(found.cFileName), u"M\u00E4rk \u20AC.exe");
    EXPECT_EQ(found.nFileSizeLow, 5u);
    EXPECT_EQ(wideLink->GetPath(nullptr, MAX_PATH, nullptr, 0), E_INVALIDARG);
    // A null target is an error, unlike an empty one, which is accepted, and unlike null
    // arguments, which clear the text.
    EXPECT_EQ(wideLink->SetPath(nullptr), E_INVALIDARG);
    // The two references left belong to the fixture object, whose destructor expects to drop the
    // last one.
    EXPECT_EQ(wideLink->Release(), 2u);
}

} // namespace
