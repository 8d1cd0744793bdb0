/*
 * Turns the bytes of a Wine registry file into a RegistryFile in stages. A scan for `[` at line
 * starts gives the section offsets; read() checks the first line and the prologue and records
 * those offsets. header() and body() parse a section when first asked and keep the outcome in its
 * Detail, a failure with its line number, so no later call parses it again. The header has to come
 * first, because it sets where the body begins. check() walks the sections without keeping their
 * values, and parse() is read() followed by that check.
 */
#include "machine/registry/RegistryReader.h"

#include "machine/registry/RegistryBytes.h"
#include "machine/registry/RegistrySections.h"
#include "machine/registry/RegistryText.h"
#include "machine/registry/RegistryTypes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace machine {

namespace text = registry_text;

namespace registry_reader {

namespace {

// Built at compile time. Bytes that are no hex digit map to -1, so a test for >= 0 tells digits
// apart; signed char is spelled out because plain char is unsigned on some platforms.
constexpr auto cHexValues = [] {
    std::array<signed char, 256> table{};
    table.fill(-1);
    for (int c = 0; c < 10; ++c)
        table['0' + c] = static_cast<signed char>(c);
    for (int c = 0; c < 6; ++c)
        table['a' + c] = table['A' + c] = static_cast<signed char>(10 + c);
    return table;
}();

int hexValue(char c)
{
    // Without the cast a byte of 0x80 or above would be a negative index where char is signed.
    return cHexValues[static_cast<unsigned char>(c)];
}

void appendUnits(std::vector<std::uint8_t>& data, std::u16string_view units)
{
    // Appends behind the data of earlier values in the same buffer. The low byte goes first
    // whatever the host's byte order: the unit 0x0041 becomes 41 00.
    const std::size_t at = data.size();
    data.resize(at + 2 * units.size());
    std::uint8_t* out = data.data() + at;
    for (char16_t c : units) {
        *out++ = static_cast<std::uint8_t>(c & 0xFF);
        *out++ = static_cast<std::uint8_t>(c >> 8);
    }
}

} // namespace

bool startsWith(const char* p, const char* end, std::string_view prefix)
{
    // The length is compared first, so memcmp does not read past `end`; `p` must not lie beyond
    // it.
    return static_cast<std::size_t>(end - p) >= prefix.size() && std::memcmp(p, prefix.data(), prefix.size()) == 0;
}

// Reads hex digits (at least one, at most maxDigits).
bool readHex(const char*& p, const char* end, int maxDigits, std::uint64_t& value)
{
    value = 0;
    int count = 0;
    // Stops at maxDigits even if more digits follow, and leaves them to the caller's next test:
    // `dword:123456789` reads 12345678 and then fails at the 9, where a line end is due. With more
    // than 16 digits allowed, the value would overflow.
    while (p != end && count < maxDigits && hexValue(*p) >= 0) {
        value = value * 16 + static_cast<std::uint64_t>(hexValue(*p++));
        ++count;
    }
    return count > 0;
}

// The rest of a line may hold blanks (and the CR of a CRLF file) only.
bool readLineEnd(const char*& p, const char* end)
{
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\r'))
        ++p;
    // Text that ends without a newline is a failure here, with `p` left after the blanks.
    if (p == end || *p != '\n')
        return false;
    ++p;
    return true;
}

void skipLine(const char*& p, const char* end)
{
    auto newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    p = newline ? newline + 1 : end;
}

bool isBlankLine(const char* p, const char* end)
{
    // Works on a copy, so the caller's position stays at the start of the line and the line can
    // still be skipped or read.
    const char* q = p;
    return readLineEnd(q, end);
}

// One value line (with its continuation lines), from its first character through its line end.
bool readValue(const char*& p, const char* end, ValueOut* out)
{
    // The caller has made sure that a character is there and that it is `@` or a quote; anything
    // else would be taken for a quote. For `@` the name is not touched, so the caller must have
    // cleared it.
    if (*p == '@') {
        ++p;
    } else {
        ++p;
        if (!text::readEscaped(p, end, '"', out ? &out->name : nullptr))
            return false;
    }
    if (p == end || *p != '=')
        return false;
    ++p;

    std::uint32_t type;
    enum { String, Hex, Dword } form;
    std::uint64_t number;
    // Each branch moves `p` to the first character of the data, past the opening quote for texts,
    // so that the switch below depends on the form alone and not on the prefix.
    if (startsWith(p, end, "\"")) {
        p += 1;
        type = REG_SZ;
        form = String;
    } else if (startsWith(p, end, "str:\"")) {
        p += 5;
        type = REG_SZ;
        form = String;
    } else if (startsWith(p, end, "str(")) {
        // The type in the brackets is hexadecimal, here and for `hex(`: `str(2):"x"` has type 2,
        // `hex(b):` has type 11.
        p += 4;
        if (!readHex(p, end, 8, number) || !startsWith(p, end, "):\""))
            return false;
        p += 3;
        type = static_cast<std::uint32_t>(number);
        form = String;
    } else if (startsWith(p, end, "hex:")) {
        p += 4;
        type = REG_BINARY;
        form = Hex;
    } else if (startsWith(p, end, "hex(")) {
        p += 4;
        if (!readHex(p, end, 8, number) || !startsWith(p, end, "):"))
            return false;
        p += 2;
        type = static_cast<std::uint32_t>(number);
        form = Hex;
    } else if (startsWith(p, end, "dword:")) {
        p += 6;
        type = REG_DWORD;
        form = Dword;
    } else {
        return false;
    }
    if (out)
        out->type = type;

    switch (form) {
    case String: {
        // Without a place for the data the text is only checked for its escapes and closing quote,
        // and nothing is decoded.
        if (!out || !out->data)
            return text::readEscaped(p, end, '"', nullptr) && readLineEnd(p, end);
        std::u16string& units = out->scratch;
        units.clear();
        if (!text::readEscaped(p, end, '"', &units))
            return false;
        // The file holds texts without their terminator, the data has it: `"ab"` becomes the six
        // bytes 61 00 62 00 00 00. This holds for `str(` types too.
        units.push_back(0);
        appendUnits(*out->data, units);
        break;
    }
    case Dword: {
        if (!readHex(p, end, 8, number))
            return false;
        // Low byte first: `dword:0000000a` becomes 0a 00 00 00.
        if (out && out->data)
            for (int i = 0; i < 4; ++i)
                out->data->push_back(static_cast<std::uint8_t>(number >> (8 * i)));
        break;
    }
    case Hex: {
        // Looks ahead with a pointer of its own: `hex:` with nothing behind it is a value of no
        // bytes, while the loop below demands at least one.
        const char* q = p;
        while (q != end && (*q == ' ' || *q == '\t' || *q == '\r'))
            ++q;
        if (q != end && *q == '\n')
            break; // no data
        for (;;) {
            // One digit is enough for a byte. As this runs after every comma, a comma that ends
            // the value (`hex:01,` and a line end) makes it malformed.
            if (!readHex(p, end, 2, number))
                return false;
            if (out && out->data)
                out->data->push_back(static_cast<std::uint8_t>(number));
            if (p == end || *p != ',')
                break;
            ++p;
            while (p != end && (*p == ' ' || *p == '\t'))
                ++p;
            // A backslash continues the value on the next line, and only directly after a comma:
            // in `hex:01\` the loop has already ended and the line end test fails on the
            // backslash.
            if (p != end && *p == '\\') {
                ++p;
                if (p != end && *p == '\r')
                    ++p;
                if (p == end || *p != '\n')
                    return false;
                ++p;
                while (p != end && (*p == ' ' || *p == '\t'))
                    ++p;
            }
        }
        break;
    }
    }
    return readLineEnd(p, end);
}

} // namespace registry_reader

using namespace registry_reader;
using registry_index::validPath;

namespace {

// "line N: why", N counted up to `at`.
std::string where(std::string_view source, std::size_t at, const char* why)
{
    auto line = 1 + std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    return "line " + std::to_string(line) + ": " + why;
}

} // namespace

namespace registry_reader {

namespace {

// Takes the `[` of a block (bits from `at` on) that begin a line.
template <class Take>
inline void takeBrackets(std::uint64_t bits, const char* at, Take& take)
{
    // Clears the lowest set bit each round, so positions come out in ascending order: bits 10100
    // give at + 2, then at + 4. The section bounds rely on that order.
    for (; bits; bits &= bits - 1)
        take(at + __builtin_ctzll(bits));
}

#if defined(__x86_64__) && defined(__GNUC__)
// A section spans a few hundred bytes, so most blocks of 128 hold no `[` at all: a block is tested
// whole, and only one that holds one is looked at byte by byte.
template <class Take>
__attribute__((target("avx2"))) const char* scanWide(const char* p, const char* end, Take take)
{
    const __m256i bracket = _mm256_set1_epi8('[');
    // Holds `p` by reference, so the four loads follow it from block to block.
    auto at = [&p](int i) { return reinterpret_cast<const __m256i*>(p + 32 * i); };
    for (; end - p >= 128; p += 128) {
        const __m256i a = _mm256_cmpeq_epi8(_mm256_loadu_si256(at(0)), bracket);
        const __m256i b = _mm256_cmpeq_epi8(_mm256_loadu_si256(at(1)), bracket);
        const __m256i c = _mm256_cmpeq_epi8(_mm256_loadu_si256(at(2)), bracket);
        const __m256i d = _mm256_cmpeq_epi8(_mm256_loadu_si256(at(3)), bracket);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
        if (_mm256_testz_si256(any, any))
            continue;
        // The mask comes back as a signed int. Going through 32 unsigned bits keeps a match in
        // byte 31 from being sign-extended over the upper half, where the matches of `b` belong.
        const auto low = std::uint64_t(static_cast<std::uint32_t>(_mm256_movemask_epi8(a)))
            | std::uint64_t(static_cast<std::uint32_t>(_mm256_movemask_epi8(b))) << 32;
        const auto high = std::uint64_t(static_cast<std::uint32_t>(_mm256_movemask_epi8(c)))
            | std::uint64_t(static_cast<std::uint32_t>(_mm256_movemask_epi8(d))) << 32;
        takeBrackets(low, p, take);
        takeBrackets(high, p + 64, take);
    }
    // The first byte not scanned; fewer than 128 are left for the narrower scans.
    return p;
}
#endif

#ifdef __SSE2__
// The same scan in blocks of 64 bytes with one mask. It takes up where scanWide stopped, or does
// nearly all of the work on a processor without AVX2.
template <class Take>
const char* scanSse2(const char* p, const char* end, Take take)
{
    const __m128i bracket = _mm_set1_epi8('[');
    for (; end - p >= 64; p += 64) {
        __m128i found[4];
        for (int i = 0; i < 4; ++i)
            found[i] = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), bracket);
        const __m128i any = _mm_or_si128(_mm_or_si128(found[0], found[1]), _mm_or_si128(found[2], found[3]));
        if (!_mm_movemask_epi8(any))
            continue;
        std::uint64_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= std::uint64_t(static_cast<std::uint16_t>(_mm_movemask_epi8(found[i]))) << (16 * i);
        takeBrackets(bits, p, take);
    }
    return p;
}
#endif

} // namespace

// `bytes` must reach back to the start of the file even when only a piece is scanned: offsets
// count from there, and a `[` at `from` is judged by the byte before it. Pieces have to be scanned
// in file order, since `starts` is appended to and not sorted.
void SectionStarts::scan(std::string_view bytes, std::size_t from, std::size_t to)
{
    // The first line is the header: no section begins before the second.
    const char* const begin = bytes.data();
    // Starting at 1 at the earliest also keeps at[-1] within the bytes.
    const char* p = begin + std::max<std::size_t>(from, 1);
    const char* const end = begin + to;
    auto take = [this, begin](const char* at) {
        if (at[-1] == '\n')
            starts.push_back(static_cast<std::size_t>(at - begin));
    };
#if defined(__x86_64__) && defined(__GNUC__)
    // Asked once per process, as the answer cannot change while it runs.
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide)
        p = scanWide(p, end, take);
#endif
#ifdef __SSE2__
    p = scanSse2(p, end, take);
#endif
    // The tail shorter than a block, or the whole range where no vector scan was compiled in.
    for (; p < end; ++p)
        if (*p == '[')
            take(p);
}

} // namespace registry_reader

namespace {

// The lines before the first section: comments and blank lines only.
const char* checkPrologue(const char* p, const char* end, const char*& failure)
{
    // Returns the reason with `failure` at the start of the offending line, or null with `failure`
    // left alone.
    while (p != end) {
        const char* line = p;
        if (*p == '"' || *p == '@') {
            failure = line;
            return "value outside a key";
        }
        if (*p == '#') {
            skipLine(p, end);
            // skipLine has moved `p` on, so the text from `line` to `p` is the whole line with its
            // newline.
            if (!text::isValidUtf8(std::string_view(line, static_cast<std::size_t>(p - line)))) {
                failure = line;
                return "ill-formed UTF-8";
            }
        } else if (*p == ';' || isBlankLine(p, end)) {
            skipLine(p, end);
        } else {
            failure = line;
            return "unrecognised line";
        }
    }
    return nullptr;
}

} // namespace

std::optional<RegistryFile> RegistryFile::read(std::string bytes, std::string* error)
{
    SectionStarts sections;
    // The scan has to finish before the bytes are moved away below. Its results outlive the move
    // because they are offsets, not pointers.
    sections.scan(bytes, 0, bytes.size());
    return read(std::move(bytes), std::move(sections.starts), error);
}

std::optional<RegistryFile> RegistryFile::read(std::string bytes, std::vector<std::size_t> starts, std::string* error)
{
    return read(std::make_shared<const RegistryBytes>(std::move(bytes)), std::move(starts), error);
}

std::optional<RegistryFile> RegistryFile::read(std::shared_ptr<const RegistryBytes> bytes, std::vector<std::size_t> starts,
                                               std::string* error)
{
    RegistryFile file;
    file.m_source = std::move(bytes);
    // Taken from the file's own bytes, as the parameter is empty after the move.
    const std::string_view source = file.m_source->view();
    const char* const begin = source.data();
    const char* const end = begin + source.size();
    const char* p = begin;
    auto fail = [&](const char* at, const char* why) {
        if (error)
            *error = where(source, static_cast<std::size_t>(at - begin), why);
        return std::nullopt;
    };

    // Section and line offsets are kept in 32 bits and would wrap in a larger file.
    if (source.size() > std::numeric_limits<std::uint32_t>::max())
        return fail(p, "the file is larger than 4 GB");
    if (!startsWith(p, end, "WINE REGISTRY Version 2"))
        return fail(p, "not a Wine registry file");
    // back() needs a text that is not empty, which the test of the header before it has ensured.
    if (source.back() != '\n')
        return fail(end, "the file ends within a line");
    // The length of the header text just matched. A longer version number, such as 21, fails at
    // the line end test.
    p += 23;
    if (!readLineEnd(p, end))
        return fail(p, "unexpected text after the header");

    // A section begins with every line that begins with `[`: no other line can, since texts hold
    // no line ends and continuation lines begin with blanks.
    const char* first = p;
    // A section ends where the next begins, the last at the end of the file: starts of 40 and 90
    // in 130 bytes give 40 to 90 and 90 to 130.
    file.m_sections.resize(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        file.m_sections[i].begin = static_cast<std::uint32_t>(starts[i]);
        file.m_sections[i].end = static_cast<std::uint32_t>(i + 1 < starts.size() ? starts[i + 1] : source.size());
    }
    if (!starts.empty())
        first = begin + starts.front();
    else
        first = end;
    const char* failure = nullptr;
    if (const char* why = checkPrologue(p, first, failure))
        return fail(failure, why);
    // The header belongs to the prologue even when a section or the end of the file follows it.
    file.m_prologueEnd = static_cast<std::size_t>(first - begin);
    return file;
}

std::optional<RegistryFile> RegistryFile::parse(std::string bytes, std::string* error)
{
    // Whatever check() reads, the bodies are not kept, so a later lookup reads the body of its key
    // again.
    auto file = read(std::move(bytes), error);
    if (!file || !file->check(error))
        return std::nullopt;
    return file;
}

std::optional<RegistryFile> RegistryFile::parseKept(std::string bytes, std::string* error)
{
    // Reads every body into its section first; the check then finds those outcomes and does not
    // parse the bodies a second time.
    auto file = read(std::move(bytes), error);
    if (!file)
        return std::nullopt;
    // A section whose values cannot be read is marked so, and the check then says why.
    for (const Section& section : file->m_sections)
        file->body(section);
    if (!file->check(error))
        return std::nullopt;
    return file;
}

namespace {

// Empty is a final answer, a path with an empty name in it; NotPlain only asks for the full
// reading.
enum class PlainPath { Read, Empty, NotPlain };

// A key path of plain ASCII and escaped separators, as nearly every one is, decoded, folded and
// checked for empty names in one pass, up to and past its `]`. Any other escape, a character
// beyond ASCII or a line end leaves it to the full reading (NotPlain, `p` unmoved).
PlainPath readPlainPath(const char*& p, const char* lineEnd, std::u16string& path, std::u16string& folded)
{
    const std::size_t room = static_cast<std::size_t>(lineEnd - p);
    // Each unit comes from one or two bytes, so the line's length is room enough and the loop
    // writes without testing for space. Both texts are cut to size at the `]`.
    path.resize(room);
    folded.resize(room);
    char16_t* to = path.data();
    char16_t* low = folded.data();
    // Starting as if after a separator makes `[]` and a leading separator count as empty names,
    // just as a doubled or trailing one does.
    bool afterSeparator = true, empty = false;
    for (const char* q = p; q != lineEnd; ++q) {
        const auto c = static_cast<unsigned char>(*q);
        if (c == ']') {
            empty = empty || afterSeparator;
            path.resize(static_cast<std::size_t>(to - path.data()));
            folded.resize(path.size());
            p = q + 1;
            return empty ? PlainPath::Empty : PlainPath::Read;
        }
        char16_t unit = c;
        if (c == '\\') {
            // Only `\\` is handled here. A backslash before anything else, `\]` included, belongs
            // to the full reading.
            if (q + 1 == lineEnd || q[1] != '\\')
                break;
            ++q;
            empty = empty || afterSeparator;
            afterSeparator = true;
        } else if (c < 0x20 || c >= 0x7F) {
            break;
        } else {
            afterSeparator = false;
        }
        *to++ = unit;
        *low++ = text::fold(unit);
    }
    // Reached by a break or by a line without `]`. `p` was not moved, so the full reading starts
    // at the same character.
    path.clear();
    folded.clear();
    return PlainPath::NotPlain;
}

} // namespace

const RegistryFile::Detail* RegistryFile::header(const Section& section) const
{
    if (!section.detail)
        section.detail = std::make_shared<Detail>();
    Detail& d = *section.detail;
    // A header is parsed once. After a failure the reason stays in `error` and later calls get
    // null.
    if (d.header != Detail::State::Unread)
        return d.header == Detail::State::Good ? &d : nullptr;
    const std::string_view source = m_source->view();
    const char* const begin = source.data();
    const char* const end = begin + section.end;
    const char* line = begin + section.begin;
    const char* p = line + 1;
    auto fail = [&](const char* why) {
        d.header = Detail::State::Bad;
        // Reports the line of the `[`, whichever part of the header failed.
        d.error = where(source, section.begin, why);
        return nullptr;
    };
    d.pathBegin = static_cast<std::size_t>(p - begin);
    const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    const char* const lineEnd = newline ? static_cast<const char*>(newline) : end;
    switch (readPlainPath(p, lineEnd, d.path, d.folded)) {
    case PlainPath::Read: break;
    case PlainPath::Empty: return fail("empty key name");
    case PlainPath::NotPlain:
        d.path.reserve(static_cast<std::size_t>(lineEnd - p));
        if (!text::readEscaped(p, end, ']', &d.path))
            return fail("unterminated key name");
        if (!validPath(d.path))
            return fail("empty key name");
        // The plain reading has filled `folded` already; here it is derived from the decoded path.
        d.folded = text::fold(d.path);
        break;
    }
    // `p` is just past the `]`, so pathBegin to pathEnd spans the path as it is escaped in the
    // source.
    d.pathEnd = static_cast<std::size_t>(p - 1 - begin);
    while (p != end && (*p == ' ' || *p == '\t'))
        ++p;
    std::int64_t seconds = 0;
    // The bound stops before the multiplication could overflow; digits left over then fail the
    // line end test. A header without a number gets time 0.
    while (p != end && *p >= '0' && *p <= '9' && seconds < (INT64_MAX - 9) / 10)
        seconds = seconds * 10 + (*p++ - '0');
    if (!readLineEnd(p, end))
        return fail("unexpected text after the key name");
    d.time.unixSeconds = seconds;
    d.bodyBegin = static_cast<std::size_t>(p - begin);
    d.header = Detail::State::Good;
    return &d;
}

namespace {

// Reads the lines of a section's body into `body`; the reason of a failure in `why`, its place in
// `failure`. Without `withData` the values' data is checked but not kept (for a check).
bool readBody(const char* p, const char* const end, RegistryFile::Detail& d, RegistryFile::Body& body,
              const char*& failure, const char*& why, bool withData = true)
{
    using Body = RegistryFile::Body;
    // Holds only if `p` comes in at d.bodyBegin, as both callers pass it.
    const char* const base = p - d.bodyBegin; // the start of the source
    auto fail = [&](const char* at, const char* reason) {
        failure = at;
        why = reason;
        return false;
    };
    ValueOut out;
    // Names are kept even without the data, because the search for duplicates needs them.
    out.data = withData ? &body.bytes : nullptr;
    while (p != end) {
        const char* line = p;
        Body::Line entry;
        entry.begin = static_cast<std::uint32_t>(line - base);
        const char c = *p;
        if (c == '"' || c == '@') {
            out.name.clear();
            // Noted before readValue appends to `bytes`; adopt takes the value's data from here
            // on.
            const std::size_t dataBegin = body.bytes.size();
            if (!readValue(p, end, &out))
                return fail(line, "malformed value");
            // A name twice would be listed twice, and deleting it would leave the other standing.
            const std::uint32_t hash = Body::hashOf(out.name);
            if (body.find(out.name, hash) >= 0)
                return fail(line, "a value name appears twice in one key");
            entry.value = static_cast<std::int32_t>(body.adopt(out.name, out.type, dataBegin, hash));
            // The entry joins `lines` only at the end of this round, so the present size is its
            // position. Line and value thus point at each other.
            body.values.back().line = static_cast<std::uint32_t>(body.lines.size());
        } else if (c == '#') {
            // Time and class go into the Detail, not the body, so a mere check fills them in too.
            // If such a line appears twice, the last one counts.
            if (startsWith(p, end, "#time=")) {
                p += 6;
                std::uint64_t time;
                if (!readHex(p, end, 16, time) || !readLineEnd(p, end))
                    return fail(line, "malformed time");
                d.time.fileTime = time;
                entry.time = true;
            } else if (startsWith(p, end, "#class=\"")) {
                p += 8;
                d.className.clear();
                if (!text::readEscaped(p, end, '"', &d.className) || !readLineEnd(p, end))
                    return fail(line, "malformed class");
            } else {
                skipLine(p, end);
                if (!text::isValidUtf8(std::string_view(line, static_cast<std::size_t>(p - line))))
                    return fail(line, "ill-formed UTF-8");
            }
        } else if (c == ';' || isBlankLine(p, end)) {
            skipLine(p, end);
        } else {
            return fail(line, "unrecognised line");
        }
        // Counts the line end and any continuation lines, so the entries cover the body without
        // gaps.
        entry.size = static_cast<std::uint32_t>(p - line);
        body.lines.push_back(entry);
    }
    return true;
}

} // namespace

const RegistryFile::Body* RegistryFile::body(const Section& section) const
{
    // Has to come first: it creates the Detail used below and sets bodyBegin.
    const Detail* h = header(section);
    if (!h)
        return nullptr;
    Detail& d = *section.detail;
    if (d.content != Detail::State::Unread)
        return d.content == Detail::State::Good ? d.body.get() : nullptr;
    const char* const begin = m_source->data();
    // Filled apart and handed to the Detail only when all of it was read, so no half-read body can
    // be seen.
    auto body = std::make_shared<Body>();
    const char* failure = nullptr;
    const char* why = nullptr;
    if (!readBody(begin + d.bodyBegin, begin + section.end, d, *body, failure, why)) {
        d.content = Detail::State::Bad;
        d.error = where(m_source->view(), static_cast<std::size_t>(failure - begin), why);
        return nullptr;
    }
    d.body = std::move(body);
    d.content = Detail::State::Good;
    return d.body.get();
}

bool RegistryFile::checkSection(const Section& section, std::string* error) const
{
    const Detail* h = header(section);
    if (!h) {
        if (error)
            *error = section.detail->error;
        return false;
    }
    Detail& d = *section.detail;
    if (d.content != Detail::State::Unread) {
        if (d.content == Detail::State::Good)
            return true;
        if (error)
            *error = d.error;
        return false;
    }
    // A body not read yet is read for the check into one kept for that and emptied again, so that
    // a check of the whole file neither keeps every key's values nor allocates for each key.
    constexpr std::size_t KeptRoom = 1 << 20;
    // One per thread, so checks on different threads do not share it.
    static thread_local Body scratch;
    scratch.clear();
    const char* const begin = m_source->data();
    const char* failure = nullptr;
    const char* why = nullptr;
    const bool good = readBody(begin + d.bodyBegin, begin + section.end, d, scratch, failure, why, false);
    // One huge key would otherwise hold its memory for as long as the thread lives.
    if (scratch.capacity() > KeptRoom)
        scratch = Body();
    // The content stays Unread on success, since the data was not kept; a later body() still has
    // to read it.
    if (good)
        return true;
    d.content = Detail::State::Bad;
    d.error = where(m_source->view(), static_cast<std::size_t>(failure - begin), why);
    if (error)
        *error = d.error;
    return false;
}

bool RegistryFile::check(std::string* error) const
{
    if (m_checked)
        return true;
    if (!keysReadable(error))
        return false;
    // Stops at the first bad section in file order, so the error names that one and later sections
    // are not read.
    const bool good = std::all_of(m_sections.begin(), m_sections.end(),
                                  [&](const Section& section) { return checkSection(section, error); });
    m_source->release();
    if (!good)
        return false;
    // Only success is remembered for the whole file. A failed check walks the sections again, but
    // the bad one answers from its Detail.
    m_checked = true;
    return true;
}

} // namespace machine
