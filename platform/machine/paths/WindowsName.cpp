#include "machine/paths/WindowsName.h"

#include "machine/text/Utf8.h"

#include <algorithm>
#include <locale.h>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <wctype.h>

namespace machine {

namespace {

// Upper-casing beyond ASCII needs a UTF-8 locale; the process's own may be "C".
locale_t utf8Locale()
{
    static locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

char32_t upper(char32_t c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? c - 0x20 : c;
    locale_t locale = utf8Locale();
    if (!locale)
        return c;
    return static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), locale));
}

// Characters a short name can hold besides letters and digits.
bool shortNameCharacter(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("$%'-_@~`!(){}^#&").find(c) != std::string_view::npos;
}

struct Split {
    std::string base;
    std::string extension;
};

// Base and extension as the short-name rule sees them: spaces and characters a short name cannot
// hold dropped, the last period (ignoring trailing ones) separating the extension.
Split shortNameParts(std::string_view name)
{
    size_t end = name.size();
    while (end > 0 && (name[end - 1] == '.' || name[end - 1] == ' '))
        --end;
    size_t start = 0;
    while (start < end && (name[start] == '.' || name[start] == ' '))
        ++start;
    std::string_view body = name.substr(start, end - start);
    size_t dot = body.rfind('.');
    auto clean = [](std::string_view part) {
        std::string out;
        for (char c : part)
            if (shortNameCharacter(c))
                out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
        return out;
    };
    if (dot == std::string_view::npos)
        return {clean(body), {}};
    return {clean(body.substr(0, dot)), clean(body.substr(dot + 1))};
}

} // namespace

std::u32string foldedName(std::string_view windowsName)
{
    std::u32string out;
    out.reserve(windowsName.size());
    for (size_t at = 0; at < windowsName.size();) {
        size_t length;
        char32_t c = utf8::decode(windowsName, at, length);
        if (c == utf8::Invalid) {
            // Keeps invalid bytes distinct from every character and from each other.
            out += static_cast<char32_t>(0x110000 + static_cast<unsigned char>(windowsName[at]));
            at += 1;
            continue;
        }
        out += upper(c);
        at += length;
    }
    return out;
}

bool sameWindowsName(std::string_view a, std::string_view b)
{
    return a == b || foldedName(a) == foldedName(b);
}

bool hasWildcard(std::string_view name)
{
    return name.find_first_of("*?") != std::string_view::npos;
}

bool matchesPattern(std::u32string_view name, std::u32string_view pattern)
{
    if (pattern == U"*.*" || pattern == U"*")
        return true;
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == U".*"
        && matchesPattern(name, pattern.substr(0, pattern.size() - 2)))
        return true;
    // Iterative glob with one backtracking point for the last star.
    size_t n = 0, p = 0, star = std::u32string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            star = p++;
            resume = n;
        } else if (star != std::u32string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

std::optional<std::string> ownShortName(std::string_view name)
{
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3
        || (dot != std::string_view::npos && extension.empty()))
        return std::nullopt;
    auto valid = [](std::string_view part) { return std::all_of(part.begin(), part.end(), shortNameCharacter); };
    if (!valid(base) || !valid(extension))
        return std::nullopt;
    std::string out(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 0x20);
    return out;
}

std::vector<std::string> shortNames(const std::vector<std::string>& names)
{
    std::vector<std::string> result(names.size());
    std::unordered_set<std::string> taken;
    for (size_t i = 0; i < names.size(); ++i) {
        if (std::optional<std::string> own = ownShortName(names[i])) {
            result[i] = *own;
            taken.insert(*own);
        }
    }
    // Tails go out in name order, so the same folder always gives the same short names.
    std::vector<size_t> order(names.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::vector<std::u32string> folded(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        if (result[i].empty())
            folded[i] = foldedName(names[i]);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return folded[a] != folded[b] ? folded[a] < folded[b] : names[a] < names[b];
    });
    // The next tail to try for each base and extension, so a folder of many alike names stays linear.
    std::unordered_map<std::string, unsigned> nextTail;
    for (size_t i : order) {
        if (!result[i].empty() || names[i].empty() || names[i] == "." || names[i] == "..")
            continue;
        Split parts = shortNameParts(names[i]);
        if (parts.base.empty())
            continue;
        std::string extension = parts.extension.substr(0, 3);
        unsigned& tail = nextTail.try_emplace(parts.base.substr(0, 6) + "." + extension, 1).first->second;
        for (; tail < 1000000; ++tail) {
            std::string suffix = std::to_string(tail);
            suffix.insert(suffix.begin(), '~');
            std::string candidate = parts.base.substr(0, std::min<size_t>(6, 8 - suffix.size()));
            candidate += suffix;
            if (!extension.empty()) {
                candidate += '.';
                candidate += extension;
            }
            if (taken.insert(candidate).second) {
                result[i] = std::move(candidate);
                break;
            }
        }
    }
    return result;
}

bool hasNumericTail(std::string_view component)
{
    std::string_view base = component.substr(0, component.find('.'));
    size_t tilde = base.rfind('~');
    if (tilde == std::string_view::npos || tilde == 0 || tilde + 1 == base.size() || base.size() > 8)
        return false;
    return std::all_of(base.begin() + static_cast<std::ptrdiff_t>(tilde) + 1, base.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace machine
