// The registry file as a model: its queries, its edits and the bytes it serializes to.

#include "machine/registry/RegistryFile.h"

#include "machine/files/FileTime.h"
#include "machine/registry/RegistryBytes.h"
#include "machine/registry/RegistryFormat.h"
#include "machine/registry/RegistrySections.h"
#include "machine/registry/RegistryText.h"
#include "machine/registry/RegistryTypes.h"

#include <algorithm>
#include <atomic>
#include <ctime>

namespace machine {

namespace text = registry_text;
namespace format = registry_format;
using registry_index::comparePaths;
using registry_index::validPath;

namespace {

// Layouts are numbered across every file, so that a key found in one file is never valid in
// another that went its own way from a common copy.
std::uint64_t nextLayout()
{
    // The atomic increment gives two files made at the same time on different threads different
    // numbers. The first number given out is 2.
    static std::atomic<std::uint64_t> s_layouts{ 1 };
    return ++s_layouts;
}

} // namespace

RegistryFile::RegistryFile()
    : m_layout(nextLayout())
{
}
// A copy takes over the layout number and shares the sections' details through their shared
// pointers. editableSection() parts them at the first edit of a section.
RegistryFile::RegistryFile(const RegistryFile&) = default;
RegistryFile::RegistryFile(RegistryFile&&) noexcept = default;
RegistryFile& RegistryFile::operator=(const RegistryFile&) = default;
RegistryFile& RegistryFile::operator=(RegistryFile&&) noexcept = default;
RegistryFile::~RegistryFile() = default;

RegistryTime RegistryTime::now()
{
    timespec ts{};
    // Both forms of the time come from this one clock reading, so the seconds in a section's
    // header line and the file time in its time line name the same moment.
    clock_gettime(CLOCK_REALTIME, &ts);
    RegistryTime time;
    time.unixSeconds = ts.tv_sec;
    time.fileTime = fileTimeFromUnix(ts);
    return time;
}

RegistryFile::Key RegistryFile::key(std::u16string_view path) const
{
    Key key;
    key.m_path = std::u16string(path);
    key.m_layout = m_layout;
    // The lookup goes by the folded path, while the key keeps the path as the caller spelt it. A
    // missing key is also returned as a Key, with its presence saying so.
    Found found = find(text::fold(path));
    key.m_presence = found.presence;
    key.m_section = found.section;
    return key;
}

const RegistryFile::Body* RegistryFile::bodyOf(const Key& key) const
{
    const Body* b = nullptr;
    // The key remembers the body it last led to. The pointer is used again only for this same file
    // object, with no edit since and the layout still valid, because an edit may have put a copy
    // in the body's place.
    if (key.m_bodyFile == this && key.m_bodyEdits == m_edits && valid(key)) {
        b = key.m_body;
    } else {
        // A key can be present without a section, when only the keys below it are written in the
        // file. It has no body, and so no values.
        if (!valid(key) || !key.present() || key.m_section < 0)
            return nullptr;
        b = body(m_sections[static_cast<std::size_t>(key.m_section)]);
        key.m_bodyFile = this;
        key.m_body = b;
        key.m_bodyEdits = m_edits;
    }
    return b;
}

// Positions count live values only. Deleted ones are taken out when a position is next asked
// for, not at every lookup, so that a run of deletions by name costs each one step.
const RegistryFile::Body* RegistryFile::compactedBodyOf(const Key& key) const
{
    const Body* b = bodyOf(key);
    // Compaction keeps the values and their order; it only takes the deleted ones out.
    if (b && b->live != b->values.size())
        const_cast<Body*>(b)->compact();
    return b;
}

RegistryKeyInfo RegistryFile::info(const Key& key) const
{
    RegistryKeyInfo info;
    if (const Body* b = bodyOf(key)) {
        // The section position needs no check of its own here: bodyOf() gives a body only for a
        // key that has a section.
        const Detail& d = *m_sections[static_cast<std::size_t>(key.m_section)].detail;
        info.className = d.className;
        info.written = d.time;
        info.valueCount = b->live;
    }
    return info;
}

std::size_t RegistryFile::valueCount(const Key& key) const
{
    const Body* b = bodyOf(key);
    return b ? b->live : 0;
}

std::optional<RegistryValueView> RegistryFile::valueAt(const Key& key, std::size_t position) const
{
    const Body* b = compactedBodyOf(key);
    // After compaction the list holds live values only, so its size is also the bound for
    // positions.
    if (!b || position >= b->values.size())
        return std::nullopt;
    return b->view(b->values[position]);
}

std::optional<RegistryValueUtf8> RegistryFile::valueUtf8At(const Key& key, std::size_t position) const
{
    const Body* b = compactedBodyOf(key);
    if (!b || position >= b->values.size())
        return std::nullopt;
    // Listings go in order; a jump ahead makes the forms before it, which a listing needs anyway.
    while (b->utf8.size() <= position) {
        // The forms run parallel to the values, so the next one to make is that of the value at
        // utf8.size(). With two forms made and position 4 asked for, the loop makes those of 2, 3
        // and 4. editableSection() clears them all, since an edit can change or move a value.
        const Body::Value& v = b->values[b->utf8.size()];
        b->utf8.append(b->nameOf(v), isTextType(v.type), b->dataOf(v));
    }
    const RegistryUtf8Forms::Form form = b->utf8[position];
    return RegistryValueUtf8{ b->view(b->values[position]), form.name, form.exactName, form.text };
}

std::optional<RegistryValueView> RegistryFile::value(const Key& key, std::u16string_view name) const
{
    const Body* b = bodyOf(key);
    if (!b)
        return std::nullopt;
    auto i = b->find(name);
    if (i < 0)
        return std::nullopt;
    return b->view(b->values[static_cast<std::size_t>(i)]);
}

// Values deleted and not yet taken out are passed over, so that a run of deletions with a look at
// a position between them does not take them out at each look.
std::optional<std::size_t> RegistryFile::positionOf(const Key& key, std::u16string_view name) const
{
    const Body* b = bodyOf(key);
    const std::ptrdiff_t at = b ? b->find(name) : -1;
    if (at < 0)
        return std::nullopt;
    const auto found = static_cast<std::size_t>(at);
    if (b->live == b->values.size())
        return found;
    // Counts the live values before the found one. With A, B (deleted) and C, C is found at index
    // 2 and its position is 1.
    return static_cast<std::size_t>(std::count_if(b->values.begin(), b->values.begin() + at, [](const Body::Value& v) { return !v.gone; }));
}

std::optional<RegistryKeyInfo> RegistryFile::keyInfo(std::u16string_view path) const
{
    Key k = key(path);
    if (!k.present())
        return std::nullopt;
    RegistryKeyInfo result = info(k);
    // info() leaves the subkey count alone, as it looks at the key's own section only; the
    // children are counted here.
    forEachChild(path, [&](std::u16string_view) { ++result.subkeyCount; });
    return result;
}

std::vector<std::u16string> RegistryFile::subkeys(std::u16string_view path) const
{
    return children(path);
}

std::optional<std::u16string> RegistryFile::subkey(std::u16string_view path, std::size_t position) const
{
    const auto& names = children(path);
    if (position >= names.size())
        return std::nullopt;
    return names[position];
}

std::vector<RegistryValue> RegistryFile::values(std::u16string_view path) const
{
    std::vector<RegistryValue> out;
    Key k = key(path);
    // The loop ends at the first position without a value, so a missing key and one without values
    // both give an empty list.
    for (std::size_t i = 0; auto v = valueAt(k, i); ++i)
        out.push_back(v->copy());
    return out;
}

std::optional<RegistryValue> RegistryFile::value(std::u16string_view path, std::u16string_view name) const
{
    auto v = value(key(path), name);
    if (!v)
        return std::nullopt;
    return v->copy();
}

namespace {

std::string_view lineText(const RegistryFile::Body& body, const RegistryFile::Body::Line& line, std::string_view source)
{
    // A line with an index in `owned` was written by an edit and its text is in the body;
    // otherwise `begin` and `size` name a range of the source's bytes.
    if (line.owned >= 0)
        return body.texts[static_cast<std::size_t>(line.owned)];
    return source.substr(line.begin, line.size);
}

} // namespace

std::vector<std::string> RegistryFile::valueTexts(std::u16string_view path) const
{
    std::vector<std::string> texts;
    Key k = key(path);
    const Body* b = compactedBodyOf(k);
    if (!b)
        return texts;
    // Each text goes to the index of its value, not to the order of the lines. The body must be
    // compacted first, or deleted values would leave places of their own in the result.
    texts.resize(b->values.size());
    for (const auto& line : b->lines)
        if (line.value >= 0)
            texts[static_cast<std::size_t>(line.value)] = lineText(*b, line, m_source->view());
    return texts;
}

// An edited section is written as its new header and time line and, between them and its new
// lines, runs of the source's bytes: a run of deletions from a big key copies nothing.
std::vector<std::string_view> RegistryFile::pieces() const
{
    // The pieces point into the source, the bodies' texts and the rendered header strings, so they
    // are good only until the next edit and as long as this file lives.
    std::vector<std::string_view> out;
    const std::string_view source = m_source->view();
    // The first run is the prologue, which a first section that begins right where it ends simply
    // extends.
    std::size_t runBegin = 0, runEnd = m_prologueEnd;
    auto flush = [&]() {
        if (runEnd > runBegin)
            out.emplace_back(source.data() + runBegin, runEnd - runBegin);
        runBegin = runEnd = 0;
    };
    auto fromSource = [&](std::size_t begin, std::size_t end) {
        // Neighbouring ranges become one piece. With a prologue of 0 to 40 and untouched sections
        // of 40 to 100 and 100 to 150, one piece covers 0 to 150; a range that begins at 180 ends
        // that run and starts another.
        if (begin != runEnd || runEnd == runBegin) {
            flush();
            runBegin = begin;
        }
        runEnd = end;
    };
    auto own = [&](std::string_view text) {
        // The open run has to go out first, or the new text would land before source bytes that
        // precede it.
        flush();
        out.push_back(text);
    };
    for (const Section& s : m_sections) {
        if (!s.detail || !s.detail->edited) {
            fromSource(s.begin, s.end);
            continue;
        }
        Detail& d = *s.detail;
        // The rendered strings are kept in the detail because the pieces need storage that
        // outlasts this call. editableSection() marks them stale, so a section not edited since is
        // not rendered again.
        if (!d.renderedValid) {
            d.renderedHeader = d.leading;
            d.renderedHeader += '[';
            d.renderedHeader += d.rawPath;
            d.renderedHeader += "] ";
            d.renderedHeader += std::to_string(d.time.unixSeconds);
            d.renderedHeader += '\n';
            d.renderedTime = format::timeLine(d.time.fileTime);
            d.renderedValid = true;
        }
        own(d.renderedHeader);
        const Body& b = *d.body;
        for (const auto& line : b.lines) {
            if (line.gone)
                continue;
            // A time line is tested first: its text always comes from the detail's current time,
            // whatever the line itself refers to. That is why stamp() need not touch a time line
            // that is already there.
            if (line.time)
                own(d.renderedTime);
            else if (line.owned >= 0)
                own(b.texts[static_cast<std::size_t>(line.owned)]);
            else
                fromSource(line.begin, line.begin + line.size);
        }
    }
    flush();
    return out;
}

std::size_t RegistryFile::serializedSize() const
{
    std::size_t size = 0;
    // Adds up the sizes of the pieces without joining them, so no copy of the text is made.
    for (auto piece : pieces())
        size += piece.size();
    return size;
}

std::string RegistryFile::serialize() const
{
    auto parts = pieces();
    std::string out;
    std::size_t size = 0;
    for (auto piece : parts)
        size += piece.size();
    out.reserve(size);
    for (auto piece : parts)
        out += piece;
    return out;
}

// To be called after a section was added or removed, since the sections behind it have moved. The
// index and the lookups made so far are dropped, and the new layout number parts the file from
// keys found earlier. Edits within a section raise only m_edits: such keys keep their section and
// just fetch the body again.
void RegistryFile::changedKeys()
{
    ++m_edits;
    m_index.reset();
    m_found.clear();
    m_layout = nextLayout();
}

// Makes a section ready to be changed: its body is read, it is no longer shared with a copy of the
// file, and it is marked to be written from its lines instead of from its source range. The
// reference is good for changes until sections are added or removed or the file is copied.
RegistryFile::Detail& RegistryFile::editableSection(std::size_t position)
{
    Section& s = m_sections[position];
    body(s); // read before any change; the callers found the key present
    if (s.detail.use_count() > 1)
        s.detail = std::make_shared<Detail>(*s.detail);
    Detail& d = *s.detail;
    // A detail copied just above still shares its body with the one it came from, so the body
    // needs its own test; otherwise the edit would show in the other file too.
    if (d.body.use_count() > 1)
        d.body = std::make_shared<Body>(*d.body);
    d.body->utf8.clear();
    if (!d.edited) {
        // The path is taken over in the file's own spelling at the first edit, so the new header
        // line differs only in its time. A section made by insertSection() is already marked as
        // edited and brings its own raw path.
        d.rawPath = m_source->view().substr(d.pathBegin, d.pathEnd - d.pathBegin);
        d.edited = true;
    }
    d.renderedValid = false;
    return d;
}

namespace {

using Body = RegistryFile::Body;

void shiftLinesFrom(Body& b, std::size_t at)
{
    for (std::size_t i = at + 1; i < b.lines.size(); ++i)
        if (b.lines[i].value >= 0)
            ++b.values[static_cast<std::size_t>(b.lines[i].value)].line;
}

void insertLine(Body& b, std::size_t at, Body::Line line)
{
    b.lines.insert(b.lines.begin() + static_cast<std::ptrdiff_t>(at), line);
    // The new line's own value gets its place here, as the shift below starts only behind it.
    if (line.value >= 0)
        b.values[static_cast<std::size_t>(line.value)].line = static_cast<std::uint32_t>(at);
    shiftLinesFrom(b, at);
}

void stamp(RegistryFile::Detail& d, RegistryTime time)
{
    d.time = time;
    auto& lines = d.body->lines;
    // An existing time line shows the new time by itself when it is written. Only a section
    // without a live one gets one, at the top of its lines, directly below the header.
    if (std::none_of(lines.begin(), lines.end(), [](const auto& line) { return line.time && !line.gone; })) {
        Body::Line line;
        line.time = true;
        insertLine(*d.body, 0, line);
    }
}

void dropLastBlankLine(RegistryFile::Detail& d, std::string_view source)
{
    auto& lines = d.body->lines;
    // Only the last line still in use is looked at, and it goes only if it is exactly an empty
    // line. A value, a time line or other text at the end is left in place.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->gone)
            continue;
        if (line->value < 0 && !line->time && lineText(*d.body, *line, source) == "\n")
            line->gone = true;
        return;
    }
}

// The line of the value at `position` in the key's order, nullopt past the last.
std::optional<std::size_t> lineOfValue(const Body& b, std::size_t position)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < b.lines.size(); ++i)
        if (b.lines[i].value >= 0 && !b.lines[i].gone && seen++ == position)
            return i;
    return std::nullopt;
}

Body::Line ownedLine(Body& b, std::string text)
{
    Body::Line line;
    // Texts are added at the end, so the indexes that other lines hold stay good.
    line.owned = static_cast<std::int32_t>(b.texts.size());
    b.texts.push_back(std::move(text));
    return line;
}

} // namespace

std::size_t RegistryFile::insertSection(std::u16string_view path, std::u16string_view className, RegistryTime time)
{
    std::u16string folded = text::fold(path);
    // Sections are kept in the order of their folded paths: the new one goes before the first
    // whose path is not less than its own. A section without a readable header is passed over.
    std::size_t position = 0;
    while (position < m_sections.size()) {
        const Detail* d = header(m_sections[position]);
        if (d && comparePaths(d->folded, folded) >= 0)
            break;
        ++position;
    }

    auto d = std::make_shared<Detail>();
    // The section has no bytes in the source, its range being 0 to 0, so its header and content
    // count as already read and it is written from its lines.
    d->header = d->content = Detail::State::Good;
    d->path = std::u16string(path);
    d->folded = std::move(folded);
    d->edited = true;
    d->rawPath = format::keyPath(path);
    d->className = std::u16string(className);
    d->body = std::make_shared<Body>();
    d->time = time;
    Body& b = *d->body;
    Body::Line timeLine;
    timeLine.time = true;
    b.lines.push_back(timeLine);
    if (!className.empty())
        b.lines.push_back(ownedLine(b, format::classLine(className)));
    // Sections are separated by a blank line, which belongs to the one before it.
    if (position < m_sections.size())
        b.lines.push_back(ownedLine(b, "\n"));
    else
        d->leading = "\n";
    m_sections.insert(m_sections.begin() + static_cast<std::ptrdiff_t>(position), Section{ 0, 0, std::move(d) });
    // The sections behind the new one have moved by one, so positions looked up before this call
    // must not be used after it.
    changedKeys();
    return position;
}

bool RegistryFile::setValue(std::u16string_view path, RegistryValue value, RegistryTime time, std::size_t position)
{
    Found found = find(text::fold(path));
    // The root takes no values here, and a missing key is not created: the caller has to call
    // createKey() first.
    if (found.presence != Presence::Present || path.empty())
        return false;
    // A key known only through its subkeys gets a section of its own now, as its values need one
    // to stand in.
    std::size_t section = found.section >= 0 ? static_cast<std::size_t>(found.section) : insertSection(path, u"", time);
    Detail& d = editableSection(section);
    ++m_edits;
    Body& b = *d.body;
    auto existing = b.find(value.name);
    if (existing >= 0) {
        Body::Value& old = b.values[static_cast<std::size_t>(existing)];
        old.type = value.type;
        // Longer data moves to the end of the buffer, while data that fits overwrites the old in
        // place. In a buffer of 50 bytes with 4 at offset 10, 6 new bytes go to offset 50 and the
        // buffer grows to 56; 2 new bytes stay at 10 and its size does not change.
        if (value.data.size() > old.dataSize)
            old.dataBegin = static_cast<std::uint32_t>(b.bytes.size());
        // The stored name stays, in the case the file gave it.
        b.bytes.resize(std::max<std::size_t>(b.bytes.size(), old.dataBegin + value.data.size()));
        std::copy(value.data.begin(), value.data.end(), b.bytes.begin() + old.dataBegin);
        old.dataSize = static_cast<std::uint32_t>(value.data.size());
        Body::Line& line = b.lines[old.line];
        const std::string text = format::valueText(b.view(old));
        // Only the text's index is replaced, so the line keeps its value and its place in the
        // section. The reference to the line stays good because ownedLine() adds to the texts, not
        // to the lines.
        line.owned = ownedLine(b, text).owned;
    } else {
        // Before the value at `position`; else after the last value, or after the lines that
        // describe the key.
        std::optional<std::size_t> at = lineOfValue(b, position);
        const bool between = at.has_value();
        // Goes back to the last live line that is a value, the time line or begins with '#'. In a
        // section of a time line, a class line and a blank line, the value goes in at 2, so the
        // blank line stays last and still parts the sections.
        for (std::size_t i = b.lines.size(); !at && i-- > 0;) {
            const Body::Line& line = b.lines[i];
            if (line.gone)
                continue;
            if (line.value >= 0 || line.time || lineText(b, line, m_source->view()).starts_with('#'))
                at = i + 1;
        }
        std::size_t added = b.add(value.name, value.type, value.data);
        Body::Line line = ownedLine(b, format::valueText(b.view(b.values[added])));
        line.value = static_cast<std::int32_t>(added);
        insertLine(b, at.value_or(0), line);
        // Only a line put before an existing value's line can leave the values in another order
        // than their lines, so followLines() is needed in this case alone.
        if (between)
            b.followLines();
    }
    // Comes last because it may insert a line at the top, which would put the line position worked
    // out above off by one.
    stamp(d, time);
    return true;
}

bool RegistryFile::setTime(std::u16string_view path, RegistryTime time)
{
    Found found = find(text::fold(path));
    // Unlike setValue(), this makes no section for a key known only through its subkeys; such a
    // key is refused.
    if (found.presence != Presence::Present || found.section < 0)
        return false;
    Detail& d = editableSection(static_cast<std::size_t>(found.section));
    ++m_edits;
    stamp(d, time);
    return true;
}

bool RegistryFile::deleteValue(std::u16string_view path, std::u16string_view name, RegistryTime time)
{
    Found found = find(text::fold(path));
    if (found.presence != Presence::Present || found.section < 0)
        return false;
    // The name is looked for before the section is made editable, so a failed deletion leaves the
    // section unedited and still shared with its copies.
    const Body* current = body(m_sections[static_cast<std::size_t>(found.section)]);
    const std::ptrdiff_t at = current ? current->find(name) : -1;
    if (at < 0)
        return false;
    Detail& d = editableSection(static_cast<std::size_t>(found.section));
    ++m_edits;
    // A copy keeps the positions of the values it was made from.
    d.body->remove(static_cast<std::size_t>(at));
    stamp(d, time);
    return true;
}

RegistryFile::CreateResult RegistryFile::createKey(std::u16string_view path, std::u16string_view className, RegistryTime time)
{
    if (!validPath(path))
        return CreateResult::Invalid;
    // A key known only through its subkeys counts as existing too. It gets no section here, and
    // the class name given is not used.
    if (hasKey(path))
        return CreateResult::Existed;
    // Only this one key gets a section. Parents that have none are known through it from then on.
    insertSection(path, className, time);
    return CreateResult::Created;
}

RegistryFile::DeleteResult RegistryFile::deleteKey(std::u16string_view path, RegistryTime time)
{
    Found found = find(text::fold(path));
    if (found.presence != Presence::Present)
        return DeleteResult::Missing;
    // The root gets this answer too, even where it has no subkeys. A key without a section exists
    // only through keys below it, so it cannot be deleted before them.
    if (path.empty() || found.section < 0 || !children(path).empty())
        return DeleteResult::HasSubkeys;
    // The path and the leading text are read before the erase, which may free the detail that
    // holds them.
    std::u16string full = m_sections[static_cast<std::size_t>(found.section)].detail->path;
    const bool parted = m_sections[static_cast<std::size_t>(found.section)].detail->leading.empty();
    m_sections.erase(m_sections.begin() + found.section);
    // The last section goes with the blank line that parted it from the one before, which that
    // one holds, so that a key added at the end and deleted again leaves the file as it was.
    if (parted && found.section > 0 && static_cast<std::size_t>(found.section) == m_sections.size())
        dropLastBlankLine(editableSection(m_sections.size() - 1), m_source->view());
    // Has to come before the parent is looked up below, as the old index and lookups still count
    // the deleted key.
    changedKeys();
    // A parent known only through this key would vanish with it: it keeps a section of its own.
    auto slash = full.rfind(u'\\');
    // When "A\B\C" is deleted and "A\B" has no section and no other subkey, "A\B" gets an empty
    // section. That keeps "A" known as well, so one step up is enough.
    if (slash != std::u16string::npos && !hasKey(std::u16string_view(full).substr(0, slash)))
        insertSection(std::u16string_view(full).substr(0, slash), u"", time);
    return DeleteResult::Deleted;
}

} // namespace machine
