#pragma once

// A unique temporary folder for one test, removed with everything in it (its name holds tag); and
// an environment variable set for the length of a scope.

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

// TMPDIR where every user may pass through it to a folder of ours, else /tmp: for tests that act
// as other users and still want TMPDIR's file system where it allows (a test on an NTFS mount).
inline std::filesystem::path sharedTemporaryFolder()
{
    std::filesystem::path folder = std::filesystem::temp_directory_path();
    for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
        struct stat info {};
        if (::stat(at.c_str(), &info) != 0 || !(info.st_mode & S_IXOTH))
            return "/tmp";
        if (at == at.parent_path())
            break;
    }
    return folder;
}

class TestFolder {
public:
    // In TMPDIR; a test that acts as other users names /tmp, which every user may enter, since a
    // TMPDIR may be its owner's alone.
    explicit TestFolder(const char* tag = "test", const std::filesystem::path& parent = std::filesystem::temp_directory_path())
    {
        std::string pattern = (parent / (std::string("pellomarch-") + tag + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TestFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return m_path / relative; }

private:
    std::filesystem::path m_path;
};

inline void writeFile(const std::filesystem::path& path, const std::string& text = "")
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Empty where it cannot be read. Not through a stream: a /proc file of a process that ends while
// it is read fails with ESRCH, which a stream's buffer throws as an exception.
inline std::string readFile(const std::filesystem::path& path)
{
    std::string bytes;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            bytes.append(buffer, got);
        std::fclose(in);
    }
    return bytes;
}

// Every entry at and below `path`, by its path relative to it, with what it is: a file with its
// size and a hash of its bytes, a link with its target (never followed), a folder, or nothing. Two listings that
// compare equal mean that nothing was made, changed or removed there.
inline std::map<std::string, std::string> folderContents(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    auto describe = [](const fs::path& entry) -> std::string {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(entry, ec);
        if (ec || status.type() == fs::file_type::not_found)
            return "missing";
        if (fs::is_symlink(status))
            return "link to " + fs::read_symlink(entry, ec).string();
        if (fs::is_regular_file(status)) {
            const std::string bytes = readFile(entry);
            return "file of " + std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
        }
        return fs::is_directory(status) ? "folder" : "other";
    };
    std::map<std::string, std::string> contents{{".", describe(path)}};
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec)))
        for (const auto& entry : fs::recursive_directory_iterator(path, ec))
            contents[fs::relative(entry.path(), path).string()] = describe(entry.path());
    return contents;
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace testing_support
