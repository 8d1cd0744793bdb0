#include "Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <stdexcept>

namespace bench_support {

std::string readWhole(const std::filesystem::path& file)
{
    std::string bytes;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        throw std::runtime_error("cannot read " + file.string());
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

bool copyDurably(const std::filesystem::path& file)
{
    return writeDurably(file, readWhole(file));
}

bool writeDurably(const std::filesystem::path& file, const std::string& bytes)
{
    const std::filesystem::path folder = file.parent_path();
    const std::filesystem::path temp = folder / "copy.tmp";
    const std::filesystem::path target = folder / "copy.reg";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())
              && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = ok && dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0)
        ::close(dir);
    return ok;
}

std::size_t readAndWalkKeyLines(const std::filesystem::path& file)
{
    const std::string bytes = readWhole(file);
    std::vector<std::size_t> keys;
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    for (const char* p = begin; p != end;) {
        if (*p == '[')
            keys.push_back(static_cast<std::size_t>(p - begin));
        auto newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        p = newline ? newline + 1 : end;
    }
    return keys.size();
}

std::size_t readAndFindLine(const std::filesystem::path& file, const std::string& line)
{
    const std::string bytes = readWhole(file);
    const std::string needle = "\n" + line;
    const void* at = ::memmem(bytes.data(), bytes.size(), needle.data(), needle.size());
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - bytes.data()) : std::string::npos;
}

std::string withRunValues(std::string text, const std::string& lines)
{
    const std::string header = "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run]";
    std::size_t at = text.find(header);
    if (at == std::string::npos)
        throw std::runtime_error("no Run key in the registry file");
    at = text.find('\n', at + 1) + 1;
    if (text.compare(at, 6, "#time=") == 0)
        at = text.find('\n', at) + 1;
    text.insert(at, lines);
    return text;
}

void replaceFile(const std::filesystem::path& file, const std::string& bytes)
{
    const std::filesystem::path temp = file.string() + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0)
        ::close(fd);
    if (!ok || ::rename(temp.c_str(), file.c_str()) != 0)
        throw std::runtime_error("cannot write " + file.string());
}

void makeEmptyFiles(const std::filesystem::path& folder, int count, const char* format)
{
    std::filesystem::create_directories(folder);
    char name[256];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, format, i);
        int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

} // namespace bench_support
