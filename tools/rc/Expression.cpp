#include "Expression.h"

#include "Diagnostic.h"

#include <cstring>
#include <limits>

namespace rc {

namespace {

constexpr int maxDepth = 200;

struct Op {
    const char* text;
    int level;
};

// Level 1 is '||', up to 10 for the multiplicative operators.
constexpr Op binaryOps[] = {
    {"||", 1}, {"&&", 2}, {"|", 3}, {"^", 4}, {"&", 5}, {"==", 6}, {"!=", 6}, {"<", 7}, {">", 7},
    {"<=", 7}, {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9}, {"-", 9}, {"*", 10}, {"/", 10}, {"%", 10},
};

std::int64_t wrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }

} // namespace

Expression::Expression(const std::vector<Token>& tokens, std::size_t& pos, Resolver resolver, Location end)
    : m_tokens(tokens)
    , m_pos(pos)
    , m_resolver(std::move(resolver))
    , m_end(std::move(end))
{
}

const Token* Expression::peek() const { return m_pos < m_tokens.size() ? &m_tokens[m_pos] : nullptr; }

Location Expression::here() const { return m_pos < m_tokens.size() ? m_tokens[m_pos].where : m_end; }

bool Expression::accept(const char* punct)
{
    const Token* t = peek();
    if (t && t->isPunct(punct)) {
        ++m_pos;
        return true;
    }
    return false;
}

std::int64_t Expression::parse() { return conditional(); }

std::int64_t Expression::parseTerm() { return binary(4); }

std::int64_t Expression::conditional()
{
    std::int64_t c = binary(1);
    if (!accept("?"))
        return c;
    std::int64_t a = conditional();
    if (!accept(":"))
        throw CompileError(here(), "':' expected in conditional expression");
    std::int64_t b = conditional();
    return c ? a : b;
}

std::int64_t Expression::binary(int level)
{
    if (level > 10)
        return unary();
    std::int64_t lhs = binary(level + 1);
    for (;;) {
        const Token* t = peek();
        const Op* op = nullptr;
        if (t && t->kind == Token::Kind::Punct) {
            for (const Op& o : binaryOps) {
                if (o.level == level && t->text == o.text)
                    op = &o;
            }
        }
        if (!op)
            return lhs;
        Location where = t->where;
        ++m_pos;
        std::int64_t rhs = binary(level + 1);
        auto ul = static_cast<std::uint64_t>(lhs);
        auto ur = static_cast<std::uint64_t>(rhs);
        std::string o = op->text;
        if (o == "||") lhs = (lhs || rhs);
        else if (o == "&&") lhs = (lhs && rhs);
        else if (o == "|") lhs = wrap(ul | ur);
        else if (o == "^") lhs = wrap(ul ^ ur);
        else if (o == "&") lhs = wrap(ul & ur);
        else if (o == "==") lhs = lhs == rhs;
        else if (o == "!=") lhs = lhs != rhs;
        else if (o == "<") lhs = lhs < rhs;
        else if (o == ">") lhs = lhs > rhs;
        else if (o == "<=") lhs = lhs <= rhs;
        else if (o == ">=") lhs = lhs >= rhs;
        else if (o == "<<") lhs = ur >= 64 ? 0 : wrap(ul << ur);
        else if (o == ">>") lhs = ur >= 64 ? (lhs < 0 ? -1 : 0) : (lhs >> ur);
        else if (o == "+") lhs = wrap(ul + ur);
        else if (o == "-") lhs = wrap(ul - ur);
        else if (o == "*") lhs = wrap(ul * ur);
        else {
            if (rhs == 0)
                throw CompileError(where, "division by zero");
            if (lhs == std::numeric_limits<std::int64_t>::min() && rhs == -1)
                lhs = o == "/" ? lhs : 0;
            else
                lhs = o == "/" ? lhs / rhs : lhs % rhs;
        }
    }
}

std::int64_t Expression::unary()
{
    if (++m_depth > maxDepth)
        throw CompileError(here(), "expression is nested too deeply");
    struct Leave {
        int& d;
        ~Leave() { --d; }
    } leave{m_depth};

    const Token* t = peek();
    if (!t)
        throw CompileError(m_end, "expression expected");
    if (t->kind == Token::Kind::Punct) {
        if (accept("-"))
            return wrap(0 - static_cast<std::uint64_t>(unary()));
        if (accept("+"))
            return unary();
        if (accept("~"))
            return ~unary();
        if (accept("!"))
            return !unary();
        if (accept("(")) {
            std::int64_t v = conditional();
            if (!accept(")"))
                throw CompileError(here(), "')' expected");
            return v;
        }
        throw CompileError(t->where, "expression expected before '" + t->text + "'");
    }
    if (t->kind == Token::Kind::Number) {
        ++m_pos;
        return t->number;
    }
    if (t->kind == Token::Kind::Identifier) {
        if (auto v = m_resolver(*t)) {
            ++m_pos;
            return *v;
        }
        throw CompileError(t->where, "undefined symbol '" + t->text + "'");
    }
    throw CompileError(t->where, "expression expected");
}

} // namespace rc
