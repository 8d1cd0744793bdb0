#include "machine/journal/RemovalJournal.h"

#include "machine/registry/RegistryText.h"
#include "machine/files/FileDescriptor.h"
#include "machine/files/FileReplace.h"
#include "machine/files/HostFile.h"
#include "machine/root/UserFolders.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace machine {

namespace {

namespace text = registry_text;

// Tabs separate the parts of a line and a line end ends it, so neither may stand in a part.
void appendEscaped(std::string& out, std::string_view part)
{
    static const char digits[] = "0123456789ABCDEF";
    auto plain = [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u != 0x7F && c != '%';
    };
    // Runs of plain characters go at once: most parts have nothing to escape.
    for (auto p = part.begin(); p != part.end();) {
        auto q = std::find_if_not(p, part.end(), plain);
        out.append(p, q);
        if (q == part.end())
            break;
        auto u = static_cast<unsigned char>(*q);
        out += '%';
        out += digits[u >> 4];
        out += digits[u & 15];
        p = q + 1;
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool unescaped(std::string_view part, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] != '%') {
            out += part[i];
            continue;
        }
        if (i + 2 >= part.size())
            return false;
        int high = hexDigit(part[i + 1]), low = hexDigit(part[i + 2]);
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

void appendHex(std::string& out, std::span<const std::uint8_t> data)
{
    // Two digits a byte from one table, as records carry much data.
    static constexpr auto pairs = [] {
        constexpr char digits[] = "0123456789abcdef";
        std::array<char, 512> table {};
        for (int b = 0; b < 256; ++b) {
            table[2 * b] = digits[b >> 4];
            table[2 * b + 1] = digits[b & 15];
        }
        return table;
    }();
    const std::size_t at = out.size();
    out.resize(at + data.size() * 2);
    char* p = out.data() + at;
    for (std::size_t i = 0; i < data.size(); ++i)
        std::memcpy(p + 2 * i, &pairs[2 * static_cast<std::size_t>(data[i])], 2);
}

bool unhex(std::string_view text, std::vector<std::uint8_t>& out)
{
    if (text.size() % 2)
        return false;
    out.clear();
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = hexDigit(text[i]), low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return true;
}

// Appends the record's line; `root` is its root already escaped, as one run of records shares it.
void appendLine(std::string& out, const JournalRecord& record, std::string_view root)
{
    appendEscaped(out, record.id);
    out += '\t';
    out += std::to_string(record.time);
    out += '\t';
    out += root;
    out += '\t';
    appendEscaped(out, record.kind);
    for (const std::string& field : record.fields) {
        out += '\t';
        appendEscaped(out, field);
    }
    out += '\t';
    appendHex(out, record.data);
    out += '\n';
}

std::optional<JournalRecord> recordOf(std::string_view line)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        std::size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    if (parts.size() < 5)
        return std::nullopt;
    JournalRecord record;
    std::string root, time;
    if (!unescaped(parts[0], record.id) || !unescaped(parts[1], time) || !unescaped(parts[2], root)
        || !unescaped(parts[3], record.kind) || !unhex(parts.back(), record.data))
        return std::nullopt;
    char* end = nullptr;
    record.time = std::strtoll(time.c_str(), &end, 10);
    if (time.empty() || *end)
        return std::nullopt;
    record.root = root;
    for (std::size_t i = 4; i + 1 < parts.size(); ++i) {
        std::string field;
        if (!unescaped(parts[i], field))
            return std::nullopt;
        record.fields.push_back(std::move(field));
    }
    return record;
}

// Unique across processes and within one: the time, the writer's pid and a count. `stem` is the
// first two, made once for a run of records.
std::string idStem()
{
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) + "-"
        + std::to_string(::getpid()) + "-";
}

template <typename Number>
void appendNumber(std::string& out, Number number)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

void appendId(std::string& out, const std::string& stem)
{
    static std::atomic<unsigned> counter = 0;
    out += stem;
    appendNumber(out, counter++);
}

std::int64_t unixSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Only the user's own folder and files, written by nobody else, are trusted: a record names files
// that undo writes and removes, and another user could plant one. None is reached through a link.
std::string untrustedBecause(const struct stat& info, const std::filesystem::path& path, bool folder)
{
    if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
        return path.string() + " is no " + (folder ? "folder" : "regular file");
    if (info.st_uid != ::geteuid())
        return path.string() + " belongs to user " + std::to_string(info.st_uid) + ", not to you";
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return "other users may write " + path.string();
    return {};
}

std::string openingProblem(const std::filesystem::path& path)
{
    return errno == ELOOP ? path.string() + " is a link" : path.string() + ": " + std::strerror(errno);
}

// `fd` where what it has open may be trusted; else -1, errno EPERM, `problem` set and `fd` closed.
int trusted(int fd, const std::filesystem::path& path, bool folder, std::string& problem)
{
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (problem = untrustedBecause(info, path, folder)).empty())
        return fd;
    if (problem.empty())
        problem = openingProblem(path);
    ::close(fd);
    errno = EPERM;
    return -1;
}

// The journal's folder, made where missing; -1 with `problem` set where it cannot be had or trusted.
int openFolder(const std::filesystem::path& folder, bool make, std::string& problem)
{
    constexpr int Flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(folder.c_str(), Flags);
    if (fd < 0 && errno == ENOENT && make) {
        std::error_code error;
        std::filesystem::create_directories(folder.parent_path(), error);
        if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST)
            fd = ::open(folder.c_str(), Flags);
    }
    struct stat info {};
    if (fd < 0) {
        const int error = errno;
        // O_DIRECTORY is told first: a link to a folder fails as no folder.
        const bool link = error == ENOTDIR && ::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
        problem = link || error == ELOOP ? folder.string() + " is a link"
            : error == ENOTDIR           ? folder.string() + " is no folder"
                                         : openingProblem(folder);
        errno = error;
        return -1;
    }
    return trusted(fd, folder, true, problem);
}

// A file of the journal's folder; -1 with `problem` set where it cannot be opened or trusted (errno
// ENOENT where it is missing and not made).
int openIn(int folder, const std::filesystem::path& path, int flags, std::string& problem)
{
    const int fd = ::openat(folder, path.filename().c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int error = errno;
        problem = openingProblem(path);
        errno = error;
        return -1;
    }
    return trusted(fd, path, false, problem);
}

std::filesystem::path canonicalRoot(const std::filesystem::path& root)
{
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(root, error), error);
    return error ? root.lexically_normal() : canonical;
}

// Appends and compactions take a lock file of their own beside the journal, so that a compaction
// can replace the journal whole while no append is under way.
bool lock(int folder, const std::filesystem::path& journal, int kind, FileDescriptor& held, std::string& problem)
{
    std::filesystem::path file = journal;
    file += ".lock";
    held.reset(openIn(folder, file, O_RDWR | O_CREAT, problem));
    if (held.get() < 0)
        return false;
    while (::flock(held.get(), kind) != 0)
        if (errno != EINTR) {
            problem = file.string() + ": " + std::strerror(errno);
            return false;
        }
    return true;
}

// Rewrites the journal with only its newest lines, as many as fit in `room`: whole lines that begin
// in its last `room` bytes. Only those bytes, and the one before them, are read.
bool compact(int fd, const std::filesystem::path& file, std::size_t room)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    const auto size = static_cast<std::size_t>(st.st_size);
    const std::size_t from = size > room ? size - room - 1 : 0;
    std::string tail(size - from, '\0');
    for (std::size_t got = 0; got < tail.size();) {
        const ssize_t n = ::pread(fd, tail.data() + got, tail.size() - got, static_cast<off_t>(from + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    std::size_t keep = 0;
    if (size > room) {
        const std::size_t end = tail.find('\n');
        keep = end == std::string::npos ? tail.size() : end + 1;
    }
    int failed = replaceFile(file, std::string_view(tail).substr(keep), Links::Refuse);
    errno = failed;
    return failed == 0;
}

} // namespace

std::optional<std::string> RemovalJournal::appendedOrWhyNot(JournalRecord& record)
{
    RemovalJournal journal;
    if (journal.file().empty())
        return "no journal can be kept (neither XDG_STATE_HOME nor HOME is set)";
    if (journal.append(record))
        return std::nullopt;
    return "the journal " + journal.file().string() + " cannot be written (" + journal.problem() + ")";
}

std::filesystem::path RemovalJournal::defaultFile()
{
    std::filesystem::path state = user_folders::stateHome();
    return state.empty() ? state : state / "pellomarch" / "journal";
}

RemovalJournal::RemovalJournal(std::filesystem::path file)
    : m_file(std::move(file))
{
}

bool RemovalJournal::append(JournalRecord& record) const
{
    JournalBatch batch;
    batch.add(record);
    return append(batch);
}

std::filesystem::path RemovalJournal::olderFile() const
{
    std::filesystem::path older = m_file;
    older += ".1";
    return older;
}

bool RemovalJournal::append(const JournalBatch& batch) const
{
    constexpr std::size_t Half = MaxSize / 2;
    const std::string_view lines = batch.m_lines;
    m_problem.clear();
    if (lines.empty())
        return true;
    auto failed = [&](std::string problem = {}) {
        const int error = errno;
        m_problem = problem.empty() ? std::strerror(error) : std::move(problem);
        errno = error;
        return false;
    };
    if (lines.size() > MaxBatch) {
        errno = EFBIG;
        return failed("the change is too large to keep");
    }
    std::string problem;
    FileDescriptor folder(openFolder(m_file.parent_path(), true, problem));
    if (folder.get() < 0)
        return failed(problem);
    FileDescriptor held;
    if (!lock(folder.get(), m_file, LOCK_EX, held, problem))
        return failed(problem);
    FileDescriptor fd(openIn(folder.get(), m_file, O_RDWR | O_APPEND | O_CREAT, problem));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        return failed(problem);
    const std::filesystem::path older = olderFile();
    // By value: a name taken from the temporary that filename() returns would dangle.
    const auto name = [](const std::filesystem::path& path) { return path.filename().string(); };
    struct stat olderInfo {};
    const bool hasOlder = ::fstatat(folder.get(), name(older).c_str(), &olderInfo, AT_SYMLINK_NOFOLLOW) == 0;
    const auto size = static_cast<std::size_t>(st.st_size);
    bool created = size == 0;
    // The file becomes the older half, so that at least half the size of records stays kept. A
    // batch larger than half the bound is appended whole all the same, and the file that holds it
    // becomes the older half at the next append: every removal stays kept, however large.
    const bool large = lines.size() > Half;
    const bool rotate = size > Half ? hasOlder || large : !large && size > 0 && size + lines.size() > Half;
    if (size > Half && !rotate) {
        // One journal file kept up to the whole size, as earlier versions did: its newest half stays.
        if (!compact(fd.get(), m_file, Half - lines.size()))
            return failed();
        fd.reset(openIn(folder.get(), m_file, O_RDWR | O_APPEND, problem));
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
            return failed(problem);
    } else if (rotate) {
        if (::renameat(folder.get(), name(m_file).c_str(), folder.get(), name(older).c_str()) != 0)
            return failed();
        fd.reset(openIn(folder.get(), m_file, O_RDWR | O_APPEND | O_CREAT | O_EXCL, problem));
        if (fd.get() < 0)
            return failed(problem);
        st.st_size = 0;
        created = true;
    } else if (large && !hasOlder) {
        // A file over half the bound with an older half beside it is known for one that holds
        // such a batch, not for a file of earlier versions, which is cut instead.
        FileDescriptor marker(openIn(folder.get(), older, O_RDWR | O_CREAT | O_EXCL, problem));
        if (marker.get() < 0)
            return failed(problem);
        created = true;
    }
    // A crash in the middle of an append leaves a line without its end; end it, so that these
    // records are not taken for the rest of that one.
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd.get(), &last, 1, st.st_size - 1) == 1 && last != '\n' && !writeAll(fd.get(), "\n"))
        return failed();
    if (!writeAll(fd.get(), lines) || ::fdatasync(fd.get()) != 0)
        return failed();
    // A new file's name is on disk before the removals it keeps are made.
    if (created && ::fsync(folder.get()) != 0)
        return failed();
    return true;
}

bool RemovalJournal::canAppend() const
{
    m_problem.clear();
    FileDescriptor folder(openFolder(m_file.parent_path(), true, m_problem));
    std::filesystem::path lockFile = m_file;
    lockFile += ".lock";
    if (folder.get() < 0)
        return false;
    for (const std::filesystem::path& file : { lockFile, m_file }) {
        FileDescriptor fd(openIn(folder.get(), file, O_RDWR | O_APPEND | O_CREAT, m_problem));
        if (fd.get() < 0)
            return false;
    }
    return true;
}

std::vector<JournalRecord> RemovalJournal::records(const std::filesystem::path& root) const
{
    std::vector<JournalRecord> out;
    m_problem.clear();
    const std::filesystem::path older = olderFile();
    std::string problem;
    FileDescriptor folder(openFolder(m_file.parent_path(), false, problem));
    FileDescriptor held;
    if (folder.get() < 0) {
        if (errno != ENOENT)
            m_problem = problem;
        return out;
    }
    struct stat info {};
    const auto there = [&](const std::filesystem::path& path) {
        return ::fstatat(folder.get(), path.filename().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    };
    if ((!there(m_file) && !there(older)) || !lock(folder.get(), m_file, LOCK_SH, held, problem)) {
        m_problem = problem;
        return out;
    }
    const std::filesystem::path wanted = canonicalRoot(root);
    for (const std::filesystem::path& file : { older, m_file }) {
        FileDescriptor fd(openIn(folder.get(), file, O_RDONLY, problem));
        if (fd.get() < 0) {
            if (errno != ENOENT) {
                m_problem = problem;
                return {};
            }
            continue;
        }
        std::optional<std::string> read = readRest(fd.get(), MaxBatch + MaxSize);
        if (!read) {
            m_problem = file.string() + ": " + describeHostFileError(errno);
            return {};
        }
        const std::string& text = *read;
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                break; // torn
            if (auto record = recordOf(std::string_view(text).substr(start, end - start)); record && record->root == wanted)
                out.push_back(std::move(*record));
            start = end + 1;
        }
    }
    return out;
}

void JournalBatch::beginLine()
{
    if (m_count == 0) {
        m_stem = idStem();
        m_time = unixSeconds();
    }
    m_lastLine = m_lines.size();
    ++m_count;
}

// Made canonical and escaped once for a run of records of one root (that costs calls).
const std::string& JournalBatch::rootField(const std::filesystem::path& root)
{
    if (m_rootField.empty() || root.native() != m_givenRoot.native()) {
        m_givenRoot = root;
        m_canonicalRoot = canonicalRoot(root);
        m_rootField.clear();
        appendEscaped(m_rootField, m_canonicalRoot.string());
    }
    return m_rootField;
}

void JournalBatch::add(JournalRecord& record)
{
    beginLine();
    record.id.clear();
    appendId(record.id, m_stem);
    record.time = m_time;
    const std::string& root = rootField(record.root);
    record.root = m_canonicalRoot;
    appendLine(m_lines, record, root);
}

bool JournalBatch::addValue(const std::filesystem::path& registryFile, const RegistryFile& file, std::u16string_view key,
                            std::u16string_view name)
{
    return addValue(registryFile, file, file.key(key), name);
}

bool JournalBatch::addValue(const std::filesystem::path& registryFile, const RegistryFile& file,
                            const RegistryFile::Key& found, std::u16string_view name)
{
    std::optional<RegistryValueView> value = file.value(found, name);
    if (!value)
        return false;
    beginLine();
    // Time, root, kind, registry file and key: the same for a run of removals from one key.
    const std::u16string_view key = found.path();
    if (m_sharedFields.empty() || registryFile.native() != m_registryFile || key != m_key) {
        m_registryFile = registryFile.native();
        m_key = key;
        const std::string& root = rootField(registryFile.parent_path());
        m_sharedFields = '\t';
        appendNumber(m_sharedFields, m_time);
        m_sharedFields += '\t';
        m_sharedFields += root;
        m_sharedFields += '\t';
        m_sharedFields += journal_kind::ValueRemoved;
        m_sharedFields += '\t';
        appendEscaped(m_sharedFields, registryFile.filename().string());
        m_sharedFields += '\t';
        appendEscaped(m_sharedFields, text::toUtf8(key));
        m_sharedFields += '\t';
    }
    appendId(m_lines, m_stem);
    m_lines += m_sharedFields;
    text::assignUtf8(m_name, value->name);
    appendEscaped(m_lines, m_name);
    m_lines += '\t';
    appendNumber(m_lines, value->type);
    m_lines += '\t';
    appendHex(m_lines, value->data);
    m_lines += '\n';
    return true;
}

void JournalBatch::dropLast()
{
    if (m_count == 0)
        return;
    m_lines.resize(m_lastLine);
    --m_count;
    m_lastLine = m_lines.size(); // one line only can be taken back
}

void JournalBatch::clear()
{
    m_lines.clear();
    m_sharedFields.clear(); // it holds the time
    m_count = 0;
    m_lastLine = 0;
}

std::optional<std::string> RemovalJournal::hiveValueRemoving(const std::filesystem::path& root, const std::filesystem::path& hive,
                                       std::u16string_view key, const RegistryValue& value, std::size_t position)
{
    JournalRecord record = changes::encode(changes::ValueRemoved { hive.lexically_relative(root).generic_string(), text::toUtf8(key),
                                                                   text::toUtf8(value.name), value.type, value.data, position },
                                           root);
    return appendedOrWhyNot(record);
}

std::optional<std::string> RemovalJournal::fileRemoving(const std::filesystem::path& root, const std::filesystem::path& hostFile)
{
    const int saved = errno;
    std::optional<std::string> bytes = readHostFile(hostFile, MaxKeptFile, Links::Refuse);
    // A link is removed itself and keeps nothing; nor does a file that is gone or none at all.
    if (!bytes && (errno == ELOOP || errno == ENOENT || errno == EISDIR || errno == NotARegularFile)) {
        errno = saved;
        return std::nullopt;
    }
    if (!bytes)
        return "cannot keep " + hostFile.string() + " for undo: " + describeHostFileError(errno);
    JournalRecord record = changes::encode(changes::FileRemoved { hostFile, { bytes->begin(), bytes->end() } }, root);
    std::optional<std::string> problem = appendedOrWhyNot(record);
    errno = saved;
    return problem;
}

} // namespace machine
