#include "Lexer.h"

#include "machine/text/Utf8.h"

#include <cctype>
#include <limits>

namespace rc {

namespace {

// Code page 1252 in 0x80..0x9F; the rest of its upper half is Latin-1. The five holes map to
// themselves, as the system's conversion does.
constexpr unsigned short cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

} // namespace

bool appendUtf8(std::string& out, unsigned cp)
{
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return false;
    machine::utf8::append(out, cp);
    return true;
}

bool isValidUtf8(const std::string& text)
{
    return machine::utf8::isValid(text);
}

Lexer::Lexer(std::string text, std::string fileName, unsigned codePage)
    : m_text(std::move(text))
    , m_fileName(std::move(fileName))
    , m_codePage(codePage)
{
    if (m_text.rfind("\xEF\xBB\xBF", 0) == 0) // editors mark UTF-8 files so
        m_pos = 3;
}

char Lexer::peek(std::size_t ahead) const
{
    return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0';
}

Token Lexer::make(Token::Kind kind, int line) const
{
    Token t;
    t.kind = kind;
    t.where = {m_fileName, line};
    return t;
}

bool Lexer::nextLine(std::vector<Token>& tokens)
{
    tokens.clear();
    if (atEnd())
        return false;
    bool space = true;
    while (!atEnd()) {
        char c = peek();
        if (c == '\n') {
            ++m_pos;
            ++m_line;
            return true;
        }
        if (c == '\\' && (peek(1) == '\n' || (peek(1) == '\r' && peek(2) == '\n'))) {
            m_pos += peek(1) == '\n' ? 2 : 3;
            ++m_line;
            space = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++m_pos;
            space = true;
            continue;
        }
        if (c == '/' && peek(1) == '/') {
            while (!atEnd() && peek() != '\n')
                ++m_pos;
            space = true;
            continue;
        }
        if (c == '/' && peek(1) == '*') {
            int startLine = m_line;
            m_pos += 2;
            while (!atEnd() && !(peek() == '*' && peek(1) == '/')) {
                if (peek() == '\n')
                    ++m_line;
                ++m_pos;
            }
            if (atEnd()) {
                Token t = make(Token::Kind::Invalid, startLine);
                t.text = "comment is not closed";
                tokens.push_back(t);
                return true;
            }
            m_pos += 2;
            space = true;
            continue;
        }

        int line = m_line;
        Token t;
        bool includeLine = tokens.size() == 2 && tokens[0].isPunct("#") && tokens[1].text == "include";
        if (c == '"') {
            t = lexString(false, line);
        } else if ((c == 'L' || c == 'l') && peek(1) == '"') {
            ++m_pos;
            t = lexString(true, line);
        } else if (c == '<' && includeLine) {
            t = lexHeaderName(line);
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            t = lexNumber(line);
        } else if (isIdentStart(c)) {
            t = make(Token::Kind::Identifier, line);
            std::size_t start = m_pos;
            while (!atEnd() && isIdentChar(peek()))
                ++m_pos;
            t.text = m_text.substr(start, m_pos - start);
        } else {
            t = make(Token::Kind::Punct, line);
            static const char* const pairs[] = {"<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "##"};
            for (const char* p : pairs) {
                if (c == p[0] && peek(1) == p[1]) {
                    t.text = p;
                    break;
                }
            }
            if (t.text.empty())
                t.text = std::string(1, c);
            m_pos += t.text.size();
        }
        t.spaceBefore = space;
        space = false;
        tokens.push_back(std::move(t));
    }
    return true;
}

void Lexer::appendSourceByte(std::string& out, unsigned char byte, bool wide) const
{
    (void)wide;
    if (byte < 0x80 || m_codePage == CodePageUtf8)
        out += static_cast<char>(byte);
    else if (m_codePage == 1252 && byte < 0xA0)
        appendUtf8(out, cp1252High[byte - 0x80]);
    else
        appendUtf8(out, byte); // Latin-1 and the upper part of 1252
}

void Lexer::appendEscapedUnit(std::string& out, unsigned value, bool wide) const
{
    if (wide)
        appendUtf8(out, value); // a UTF-16 unit; surrogates are caught when the text is checked
    else
        appendSourceByte(out, static_cast<unsigned char>(value & 0xFF), false);
}

Token Lexer::lexString(bool wide, int line)
{
    Token t = make(Token::Kind::String, line);
    t.wide = wide;
    ++m_pos; // opening quote
    std::string out;
    bool badUnit = false;
    for (;;) {
        if (atEnd() || peek() == '\n') {
            t.kind = Token::Kind::Invalid;
            t.text = "string is not closed";
            return t;
        }
        char c = peek();
        if (c == '"') {
            if (peek(1) == '"') { // "" stands for one quote inside a string
                out += '"';
                m_pos += 2;
                continue;
            }
            ++m_pos;
            break;
        }
        if (c != '\\') {
            appendSourceByte(out, static_cast<unsigned char>(c), wide);
            ++m_pos;
            continue;
        }
        char e = peek(1);
        m_pos += 2;
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case '\'': out += '\''; break;
        case '?': out += '?'; break;
        case 'x':
        case 'X': {
            unsigned value = 0;
            int digits = 0;
            int maxDigits = wide ? 4 : 2;
            while (digits < maxDigits && digitValue(peek()) < 16) {
                value = value * 16 + static_cast<unsigned>(digitValue(peek()));
                ++m_pos;
                ++digits;
            }
            if (digits == 0) {
                t.kind = Token::Kind::Invalid;
                t.text = "\\x without hex digits";
                return t;
            }
            if (wide && value >= 0xD800 && value <= 0xDFFF)
                badUnit = true;
            appendEscapedUnit(out, value, wide);
            break;
        }
        case '\n':
        case '\0':
            t.kind = Token::Kind::Invalid;
            t.text = "string is not closed";
            return t;
        default:
            if (e >= '0' && e <= '7') {
                unsigned value = static_cast<unsigned>(e - '0');
                for (int digits = 1; digits < 3 && peek() >= '0' && peek() <= '7'; ++digits, ++m_pos)
                    value = value * 8 + static_cast<unsigned>(peek() - '0');
                appendEscapedUnit(out, value, wide);
            } else { // not an escape: both characters stand
                out += '\\';
                appendSourceByte(out, static_cast<unsigned char>(e), wide);
            }
        }
    }
    if (badUnit || !isValidUtf8(out)) {
        t.kind = Token::Kind::Invalid;
        t.text = "string is not valid text in code page " + std::to_string(m_codePage);
        return t;
    }
    t.text = std::move(out);
    return t;
}

Token Lexer::lexHeaderName(int line)
{
    Token t = make(Token::Kind::String, line);
    ++m_pos;
    std::size_t start = m_pos;
    while (!atEnd() && peek() != '>' && peek() != '\n')
        ++m_pos;
    if (peek() != '>') {
        t.kind = Token::Kind::Invalid;
        t.text = "header name is not closed";
        return t;
    }
    t.text = m_text.substr(start, m_pos - start);
    t.wide = true; // marks the <...> form for the preprocessor
    ++m_pos;
    return t;
}

Token Lexer::lexNumber(int line)
{
    Token t = make(Token::Kind::Number, line);
    std::size_t start = m_pos;
    while (!atEnd() && isIdentChar(peek()))
        ++m_pos;
    std::string s = m_text.substr(start, m_pos - start);
    t.text = s;
    std::size_t end = s.size();
    while (end > 0 && (s[end - 1] == 'l' || s[end - 1] == 'L' || s[end - 1] == 'u' || s[end - 1] == 'U'))
        --end;
    unsigned base = 10;
    std::size_t i = 0;
    if (end > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (end > 1 && s[0] == '0') {
        base = 8;
        i = 1;
    }
    if (i == end && base == 16) {
        t.kind = Token::Kind::Invalid;
        t.text = "bad number '" + s + "'";
        return t;
    }
    std::uint64_t value = 0;
    for (; i < end; ++i) {
        int d = digitValue(s[i]);
        if (d >= static_cast<int>(base)) {
            t.kind = Token::Kind::Invalid;
            t.text = "bad number '" + s + "'";
            return t;
        }
        if (value > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(d)) / base) {
            t.kind = Token::Kind::Invalid;
            t.text = "number '" + s + "' is too large";
            return t;
        }
        value = value * base + static_cast<unsigned>(d);
    }
    t.number = static_cast<std::int64_t>(value);
    return t;
}

} // namespace rc
