/*
 * Splits KeyValues text into tokens and builds a tree of VdfNode from them in one pass. parseVdf
 * pulls tokens from a Tokens object, which keeps the position in the text, and holds the blocks
 * still open in a vector used as a stack. A block moves into its parent's children when its
 * closing brace comes, and the tree is returned only if the text ends with the outermost block
 * alone open. VdfNode::find then searches one level of that tree.
 */
#include "machine/discovery/Vdf.h"

#include <algorithm>

namespace machine::discovery {

namespace {

// Steam's files nest four deep; a limit keeps a hostile file from nesting a million blocks, whose
// destruction would recurse as deep.
constexpr std::size_t MaxDepth = 32;

// Folds A to Z only, whatever the locale; other bytes must match exactly. The sizes come first
// because std::equal reads `b` as far as `a` reaches.
bool sameAscii(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

enum class Token { Text, Open, Close, End, Bad };

class Tokens {
public:
    explicit Tokens(std::string_view text) : m_text(text) {}

    // `text` is left as it was for a brace or the end, so only Token::Text gives it a meaning.
    Token next(std::string& text)
    {
        skipBlanksAndComments();
        if (m_at == m_text.size())
            return Token::End;
        char c = m_text[m_at];
        if (c == '{' || c == '}') {
            ++m_at;
            return c == '{' ? Token::Open : Token::Close;
        }
        return c == '"' ? quoted(text) : bare(text);
    }

private:
    void skipBlanksAndComments()
    {
        for (;;) {
            while (m_at < m_text.size() && std::string_view(" \t\r\n").find(m_text[m_at]) != std::string_view::npos)
                ++m_at;
            if (m_text.substr(m_at, 2) == "//") {
                // A comment on the last line has no newline: find gives npos, and min turns that
                // into the end of the text.
                m_at = std::min(m_text.size(), m_text.find('\n', m_at));
            } else if (m_at < m_text.size() && m_text[m_at] == '[') {
                // A condition on the platform ([$WIN32]) after a key or a value: it holds on every
                // platform for what is read here.
                std::size_t close = m_text.find(']', m_at);
                m_at = close == std::string_view::npos ? m_text.size() : close + 1;
            } else {
                return;
            }
        }
    }

    Token quoted(std::string& text)
    {
        text.clear();
        for (++m_at; m_at < m_text.size(); ++m_at) {
            char c = m_text[m_at];
            if (c == '"') {
                ++m_at;
                return Token::Text;
            }
            if (c == '\\' && m_at + 1 < m_text.size()) {
                // The escaped character is consumed here, so \" does not end the string. An
                // unknown escape keeps its backslash: \q stays two characters.
                char escaped = m_text[++m_at];
                switch (escaped) {
                case 'n': text += '\n'; break;
                case 't': text += '\t'; break;
                case '\\':
                case '"': text += escaped; break;
                default: text += '\\'; text += escaped; break;
                }
                continue;
            }
            text += c;
        }
        return Token::Bad;
    }

    // Takes at least one character, since next has already dealt with blanks, braces and quotes at
    // this position; the parser therefore always moves on.
    Token bare(std::string& text)
    {
        std::size_t start = m_at;
        while (m_at < m_text.size() && std::string_view(" \t\r\n{}\"").find(m_text[m_at]) == std::string_view::npos)
            ++m_at;
        text.assign(m_text.substr(start, m_at - start));
        return Token::Text;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace

// The pointer leads into `children` and holds only as long as that vector is left unchanged.
const VdfNode* VdfNode::find(std::string_view name) const
{
    auto named = [&](const VdfNode& child) { return sameAscii(child.key, name); };
    auto found = std::find_if(children.begin(), children.end(), named);
    return found == children.end() ? nullptr : &*found;
}

std::optional<VdfNode> parseVdf(std::string_view text)
{
    // The open blocks, the whole text's first; a block joins its parent when it closes.
    std::vector<VdfNode> open(1);
    open.front().block = true;
    Tokens tokens(text);
    std::string key, value;
    for (;;) {
        Token token = tokens.next(key);
        if (token == Token::End)
            return open.size() == 1 ? std::optional(std::move(open.front())) : std::nullopt;
        if (token == Token::Close) {
            // The outermost block has no brace of its own, so a closing brace here pairs with
            // nothing.
            if (open.size() == 1)
                return std::nullopt;
            // Moved out before pop_back destroys it; after that, back() is the parent.
            VdfNode closed = std::move(open.back());
            open.pop_back();
            open.back().children.push_back(std::move(closed));
            continue;
        }
        if (token != Token::Text)
            return std::nullopt;
        token = tokens.next(value);
        if (token == Token::Text) {
            open.back().children.push_back({ std::move(key), std::move(value), {}, false });
        } else if (token == Token::Open && open.size() <= MaxDepth) {
            // The outermost block counts in open.size(), so sizes 1 to 32 may open another: 32
            // nested blocks pass, the 33rd is refused.
            open.push_back({ std::move(key), {}, {}, true });
        } else {
            return std::nullopt;
        }
    }
}

} // namespace machine::discovery
