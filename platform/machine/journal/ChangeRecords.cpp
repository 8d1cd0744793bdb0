/*
 * Converts changes to journal records and back. encode() visits the change with Encoder, which
 * sets the kind, an ordered list of text fields and, for some kinds, raw data; decode() picks a
 * reader by kind, and the reader checks the number of fields before it indexes them. The order of
 * the fields is the stored format, so an Encoder overload and its reader must change together, and
 * new fields belong at the end, where shorter records can still be read.
 */
#include "machine/journal/ChangeRecords.h"

#include <charconv>

namespace machine::changes {

namespace {

std::string number(std::uint64_t value) { return std::to_string(value); }

std::string optionalNumber(const std::optional<std::size_t>& value) { return value ? number(*value) : std::string(); }

std::string optionalTime(const std::optional<RegistryTime>& time)
{
    return time ? std::to_string(time->unixSeconds) + ":" + number(time->fileTime) : std::string();
}

// The whole text must be a number that fits the type: "12" parses, while "", "12x", " 12" and
// "+12" do not. For std::uint32_t, "4294967296" is out of range and gives nullopt rather than
// wrapping to 0.
template <typename Number>
std::optional<Number> parsed(const std::string& text)
{
    Number value {};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Needs an overload for each alternative of Change, or std::visit does not compile. It writes into
// the caller's record through the reference.
struct Encoder {
    JournalRecord& record;

    void operator()(const ValueRemoved& c)
    {
        record.kind = journal_kind::ValueRemoved;
        record.fields = { c.registryFile, c.key, c.name, number(c.type) };
        // As the last field, the position can simply be left out: four fields mean none, five mean
        // there is one.
        if (c.position)
            record.fields.push_back(number(*c.position));
        record.data = c.data;
    }
    void operator()(const FileRemoved& c)
    {
        record.kind = journal_kind::FileRemoved;
        record.fields = { c.file.string() };
        record.data = c.bytes;
    }
    void operator()(const ValueAdded& c)
    {
        record.kind = journal_kind::ValueAdded;
        record.fields = { c.registryFile, c.key, c.name, c.createdKey };
        // The type decides whether data is recorded at all, so a value with empty data stays
        // distinct from no value.
        if (c.type) {
            record.fields.push_back(number(*c.type));
            record.data = c.data;
        }
    }
    void operator()(const FileAdded& c)
    {
        record.kind = journal_kind::FileAdded;
        record.fields = { c.file.string(), c.createdFolder.string(), c.digest };
    }
    void operator()(const ValueMoved& c)
    {
        record.kind = journal_kind::ValueMoved;
        // The position is written even when absent, as an empty field, because later fields are
        // found by index: the type must stay at 5.
        record.fields = { c.registryFile, c.from, c.to, c.name, optionalNumber(c.position) };
        if (c.type) {
            record.fields.push_back(number(*c.type));
            record.data = c.data;
            // The times go in as a pair and only after a type, so this kind is written with 5, 6
            // or 8 fields.
            if (c.timeBefore && c.timeAfter)
                record.fields.insert(record.fields.end(), { optionalTime(c.timeBefore), optionalTime(c.timeAfter) });
        }
    }
    void operator()(const FileMoved& c)
    {
        record.kind = journal_kind::FileMoved;
        record.fields = { c.from.string(), c.to.string(), c.digest };
    }
    void operator()(const Undone& c)
    {
        record.kind = journal_kind::Undone;
        record.fields = { c.id };
    }
    void operator()(const ChangeGroup& c)
    {
        record.kind = journal_kind::ChangeGroup;
        record.fields = c.members;
    }
};

// Each reads the fields of its kind, old layouts included; nullopt where they do not fit.
std::optional<Change> valueRemoved(const JournalRecord& r)
{
    const auto& f = r.fields;
    if (f.size() != 4 && f.size() != 5)
        return std::nullopt;
    ValueRemoved c { f[0], f[1], f[2], 0, r.data, std::nullopt };
    auto type = parsed<std::uint32_t>(f[3]);
    if (!type)
        return std::nullopt;
    c.type = *type;
    // The assignment inside the condition stores the result and tests it; a position that is
    // present but not a number spoils the whole record.
    if (f.size() == 5 && !(c.position = parsed<std::size_t>(f[4])))
        return std::nullopt;
    return c;
}

std::optional<Change> fileRemoved(const JournalRecord& r)
{
    if (r.fields.size() != 1)
        return std::nullopt;
    return FileRemoved { r.fields[0], r.data };
}

std::optional<Change> valueAdded(const JournalRecord& r)
{
    const auto& f = r.fields;
    if (f.size() < 3 || f.size() > 5)
        return std::nullopt;
    // A record of three fields has no created key and gets an empty one. The type stays unset
    // unless there is a fifth field.
    ValueAdded c { f[0], f[1], f[2], f.size() > 3 ? f[3] : std::string(), std::nullopt, {} };
    if (f.size() == 5) {
        if (!(c.type = parsed<std::uint32_t>(f[4])))
            return std::nullopt;
        c.data = r.data;
    }
    return c;
}

std::optional<Change> fileAdded(const JournalRecord& r)
{
    const auto& f = r.fields;
    if (f.empty() || f.size() > 3)
        return std::nullopt;
    return FileAdded { f[0], f.size() > 1 ? f[1] : std::string(), f.size() > 2 ? f[2] : std::string() };
}

std::optional<RegistryTime> parsedTime(const std::string& text)
{
    // Reverses optionalTime: "-5:70" gives unixSeconds -5 and fileTime 70. The seconds are signed
    // and may be negative, the file time may not. A missing colon or an empty half gives nullopt.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    auto seconds = parsed<std::int64_t>(text.substr(0, colon));
    auto fileTime = parsed<std::uint64_t>(text.substr(colon + 1));
    if (!seconds || !fileTime)
        return std::nullopt;
    return RegistryTime{ *seconds, *fileTime };
}

std::optional<Change> valueMoved(const JournalRecord& r)
{
    const auto& f = r.fields;
    // Four fields, without a position, are accepted although Encoder writes at least five. Seven
    // would be one time without the other, so that count is refused.
    if (f.size() < 4 || f.size() > 8 || f.size() == 7)
        return std::nullopt;
    ValueMoved c { f[0], f[1], f[2], f[3], std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt };
    // An empty field means no position and is valid; only text that is not a number is an error.
    if (f.size() > 4 && !f[4].empty() && !(c.position = parsed<std::size_t>(f[4])))
        return std::nullopt;
    if (f.size() >= 6) {
        if (!(c.type = parsed<std::uint32_t>(f[5])))
            return std::nullopt;
        c.data = r.data;
    }
    if (f.size() == 8 && (!(c.timeBefore = parsedTime(f[6])) || !(c.timeAfter = parsedTime(f[7]))))
        return std::nullopt;
    return c;
}

std::optional<Change> fileMoved(const JournalRecord& r)
{
    const auto& f = r.fields;
    if (f.size() != 2 && f.size() != 3)
        return std::nullopt;
    return FileMoved { f[0], f[1], f.size() > 2 ? f[2] : std::string() };
}

std::optional<Change> undone(const JournalRecord& r)
{
    if (r.fields.size() != 1)
        return std::nullopt;
    return Undone { r.fields[0] };
}

std::optional<Change> changeGroup(const JournalRecord& r)
{
    if (r.fields.empty())
        return std::nullopt;
    return ChangeGroup { r.fields };
}

} // namespace

JournalRecord encode(const Change& change, const std::filesystem::path& root)
{
    JournalRecord record;
    record.root = root;
    // The visit fills in the rest of the record; root is set here because the change itself does
    // not carry it.
    std::visit(Encoder { record }, change);
    return record;
}

Decoded decode(const JournalRecord& record)
{
    using Reader = std::optional<Change> (*)(const JournalRecord&);
    static const std::pair<std::string_view, Reader> readers[] = {
        { journal_kind::ValueRemoved, valueRemoved }, { journal_kind::FileRemoved, fileRemoved },
        { journal_kind::ValueAdded, valueAdded },     { journal_kind::FileAdded, fileAdded },
        { journal_kind::ValueMoved, valueMoved },     { journal_kind::FileMoved, fileMoved },
        { journal_kind::Undone, undone },             { journal_kind::ChangeGroup, changeGroup },
    };
    // Kinds are compared exactly. A known kind whose reader gives nullopt is Damaged, while a kind
    // that matches no entry falls through to UnknownKind, so a caller can tell the two apart. A
    // new kind needs an entry in this table as well as a reader.
    for (const auto& [kind, read] : readers)
        if (record.kind == kind) {
            Decoded decoded { read(record), Decoded::Problem::None };
            if (!decoded.change)
                decoded.problem = Decoded::Problem::Damaged;
            return decoded;
        }
    return { std::nullopt, Decoded::Problem::UnknownKind };
}

} // namespace machine::changes
