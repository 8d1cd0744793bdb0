#pragma once

#include "Token.h"

#include <string>
#include <vector>

namespace rc {

inline constexpr unsigned CodePageUtf8 = 65001;

// Splits one file into logical lines of tokens: comments dropped, backslash-newline spliced. Strings
// are decoded to UTF-8 from the code page in force when their line is read, which a
// "#pragma code_page" may change between lines. Faults become Invalid tokens, so that a line the
// preprocessor skips cannot fail the compilation.
class Lexer {
public:
    Lexer(std::string text, std::string fileName, unsigned codePage);

    bool nextLine(std::vector<Token>& tokens); // false at the end of the file
    void setCodePage(unsigned codePage) { m_codePage = codePage; }
    unsigned codePage() const { return m_codePage; }
    int line() const { return m_line; }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek(std::size_t ahead = 0) const;
    Token make(Token::Kind kind, int line) const;
    Token lexString(bool wide, int line);
    Token lexHeaderName(int line);
    Token lexNumber(int line);
    void appendSourceByte(std::string& out, unsigned char byte, bool wide) const;
    void appendEscapedUnit(std::string& out, unsigned value, bool wide) const;

    std::string m_text;
    std::string m_fileName;
    unsigned m_codePage;
    std::size_t m_pos = 0;
    int m_line = 1;
};

// Encodes a code point as UTF-8; false for surrogates and values beyond the Unicode range.
bool appendUtf8(std::string& out, unsigned codePoint);
bool isValidUtf8(const std::string& text);

} // namespace rc
