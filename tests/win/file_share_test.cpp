// Two handles of this process on one file: the second open is refused where its access is not
// shared by the first handle, or where it does not share the access the first handle has; a
// delete asks for the sharing of deletion.

#include "win/FileApi.h"
#include "win/FileIo.h"

#include "machine/root/MachineRoot.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

using machine::MachineRoot;
using testing_support::readFile;
using testing_support::ScopedEnv;
using testing_support::TestFolder;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

constexpr DWORD R = GENERIC_READ;
constexpr DWORD W = GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ;
constexpr DWORD SW = FILE_SHARE_WRITE;

class FileShareTest : public testing::Test {
protected:
    void SetUp() override
    {
        MachineRoot::reset();
        ASSERT_NE(MachineRoot::current(), nullptr) << MachineRoot::error();
        writeFile(file(), "kept");
    }
    void TearDown() override { MachineRoot::reset(); }

    fs::path file() const { return m_tmp / "root/drive_c/Tools/data.txt"; }

    TestFolder m_tmp;
    ScopedEnv m_env{"PELLOMARCH_ROOT", (m_tmp / "root").string()};
};

TEST_F(FileShareTest, AClashingOpenIsRefusedUntilTheHandleIsClosed)
{
    struct Case {
        DWORD firstAccess, firstShare, access, share;
        bool allowed;
    } cases[] = {
        {R, SR, R, SR, true},
        {R, SR | SW, R | W, SR | SW, true},
        {R, SR, W, SR | SW, false},      // the first does not share writing
        {R, 0, R, SR | SW, false},       // nor reading
        {W, SR | SW, R, SR, false},      // the second does not share the first's writing
        {R, SR | SW, W, SW, false},      // nor its reading
        {R | W, SR | SW, R | W, SR | SW, true},
        {0, 0, R | W, 0, true},          // a handle without data access takes no part
        {R | W, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.firstAccess << "/" << c.firstShare << " then " << c.access
                                        << "/" << c.share);
        HANDLE first = CreateFileA("C:\\Tools\\data.txt", c.firstAccess, c.firstShare, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        // Another spelling of the same name; a truncating open, so a refusal must leave the bytes.
        SetLastError(0);
        HANDLE second = CreateFileA("c:\\TOOLS\\Data.TXT", c.access, c.share, nullptr,
                                    c.access & W ? TRUNCATE_EXISTING : OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.allowed);
        if (second == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
            EXPECT_EQ(readFile(file()), "kept");
        } else {
            EXPECT_TRUE(CloseHandle(second));
        }
        EXPECT_TRUE(CloseHandle(first));
        // With the first handle closed nothing stands in the way.
        second = CreateFileA("C:\\Tools\\data.txt", c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(second, INVALID_HANDLE_VALUE);
        CloseHandle(second);
        writeFile(file(), "kept");
    }
}

TEST_F(FileShareTest, AFileMadeByOneHandleIsHeldByIt)
{
    HANDLE made = CreateFileA("C:\\Tools\\new.txt", W, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA("C:\\Tools\\new.txt", R, SR | SW, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // Other files are not held.
    HANDLE other = CreateFileA("C:\\Tools\\data.txt", R, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(other, INVALID_HANDLE_VALUE);
    CloseHandle(other);
    EXPECT_TRUE(CloseHandle(made));
}

TEST_F(FileShareTest, DeletingWantsEveryHandleToShareDeletion)
{
    struct Case {
        DWORD access, share;
        bool deleted;
    } cases[] = {
        {R, SR | SW, false},
        {R | W, SR | SW | FILE_SHARE_DELETE, true},
        {0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.access << "/" << c.share);
        writeFile(file(), "kept");
        HANDLE open = CreateFileA("C:\\Tools\\data.txt", c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(open, INVALID_HANDLE_VALUE);
        SetLastError(0);
        EXPECT_EQ(DeleteFileA("c:\\tools\\DATA.txt"), c.deleted ? TRUE : FALSE);
        EXPECT_EQ(fs::exists(file()), !c.deleted);
        EXPECT_EQ(GetLastError(), c.deleted ? 0u : static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_TRUE(CloseHandle(open));
        // Once the handle is closed the file goes.
        EXPECT_EQ(DeleteFileA("C:\\Tools\\data.txt"), c.deleted ? FALSE : TRUE);
    }
    // A link to a held file goes itself.
    writeFile(file(), "kept");
    fs::create_symlink(file(), file().parent_path() / "link.txt");
    HANDLE held = CreateFileA("C:\\Tools\\data.txt", R, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_TRUE(DeleteFileA("C:\\Tools\\link.txt"));
    EXPECT_FALSE(fs::is_symlink(file().parent_path() / "link.txt"));
    CloseHandle(held);
}

} // namespace
