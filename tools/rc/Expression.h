#pragma once

#include "Token.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace rc {

// Integer expressions with C's operators and precedence, over a token list. Identifiers are
// resolved through a callback; one it does not know is an error unless the callback gives a value
// (the preprocessor's #if counts unknown names as 0). Arithmetic wraps at 64 bits, as C's unsigned
// types do, so that no input can overflow.
class Expression {
public:
    using Resolver = std::function<std::optional<std::int64_t>(const Token&)>;

    Expression(const std::vector<Token>& tokens, std::size_t& pos, Resolver resolver, Location end);

    std::int64_t parse();      // a full conditional expression
    std::int64_t parseTerm();  // one operand of a '|' list: anything binding tighter than '|'

private:
    std::int64_t conditional();
    std::int64_t binary(int level);
    std::int64_t unary();
    const Token* peek() const;
    bool accept(const char* punct);
    Location here() const;

    const std::vector<Token>& m_tokens;
    std::size_t& m_pos;
    Resolver m_resolver;
    Location m_end;
    int m_depth = 0;
};

} // namespace rc
