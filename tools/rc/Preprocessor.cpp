#include "Preprocessor.h"

#include "Expression.h"
#include "Lexer.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace rc {

namespace {

constexpr int maxIncludeDepth = 64;
// Far beyond any real script; a bound, so that self-multiplying macros end in an error.
constexpr std::size_t maxTokens = 1'000'000;
constexpr std::size_t maxExpansions = 250'000;

[[noreturn]] void fail(const Location& where, const std::string& message) { throw CompileError(where, message); }

void checkValid(const std::vector<Token>& line)
{
    for (const Token& t : line) {
        if (t.kind == Token::Kind::Invalid)
            fail(t.where, t.text);
    }
}

} // namespace

Preprocessor::Preprocessor(std::vector<fs::path> includeDirs)
    : m_includeDirs(std::move(includeDirs))
    , m_codePage(CodePageUtf8)
{
}

std::vector<Token> Preprocessor::run(const fs::path& script)
{
    m_out.clear();
    processFile(script, nullptr);
    return std::move(m_out);
}

void Preprocessor::processFile(const fs::path& path, const Location* from)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (from)
            fail(*from, "cannot open include file '" + path.string() + "'");
        fail({path.string(), 0}, "cannot open the script");
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    m_files.push_back(path);

    Lexer lexer(buffer.str(), path.string(), m_codePage);
    std::vector<Conditional> conds;
    std::vector<Token> line;
    while (lexer.nextLine(line)) {
        bool active = conds.empty() || conds.back().active;
        if (!line.empty() && line[0].isPunct("#")) {
            directive(line, conds, lexer, path);
            continue;
        }
        if (!active || line.empty())
            continue;
        checkValid(line);
        expand(line, m_out, nullptr);
    }
    if (!conds.empty())
        fail(conds.back().where, "#if without #endif");
}

void Preprocessor::directive(std::vector<Token>& line, std::vector<Conditional>& conds, Lexer& lexer,
                             const fs::path& path)
{
    bool active = conds.empty() || conds.back().active;
    if (line.size() == 1)
        return; // the null directive
    const Token& nameToken = line[1];
    const std::string& name = nameToken.text;
    const Location& where = line[0].where;

    if (name == "if" || name == "ifdef" || name == "ifndef") {
        bool value = false;
        if (active) {
            checkValid(line);
            if (name == "if") {
                value = evaluate(line, 2);
            } else {
                if (line.size() < 3 || line[2].kind != Token::Kind::Identifier)
                    fail(where, "#" + name + " needs a name");
                value = m_macros.count(line[2].text) != 0;
                if (name == "ifndef")
                    value = !value;
            }
        }
        conds.push_back({active && value, active && value, false, active, where});
        return;
    }
    if (name == "elif") {
        if (conds.empty() || conds.back().seenElse)
            fail(where, "#elif without #if");
        Conditional& c = conds.back();
        if (c.outerActive && !c.taken) {
            checkValid(line);
            c.active = evaluate(line, 2);
            c.taken = c.active;
        } else {
            c.active = false;
        }
        return;
    }
    if (name == "else") {
        if (conds.empty() || conds.back().seenElse)
            fail(where, "#else without #if");
        Conditional& c = conds.back();
        c.seenElse = true;
        c.active = c.outerActive && !c.taken;
        c.taken = true;
        return;
    }
    if (name == "endif") {
        if (conds.empty())
            fail(where, "#endif without #if");
        conds.pop_back();
        return;
    }
    if (!active)
        return;

    checkValid(line);
    if (name == "include") {
        include(line, path);
    } else if (name == "define") {
        if (line.size() < 3 || line[2].kind != Token::Kind::Identifier)
            fail(where, "#define needs a name");
        if (line.size() > 3 && line[3].isPunct("(") && !line[3].spaceBefore)
            fail(where, "macros with parameters are not supported");
        m_macros[line[2].text] = std::vector<Token>(line.begin() + 3, line.end());
    } else if (name == "undef") {
        if (line.size() < 3 || line[2].kind != Token::Kind::Identifier)
            fail(where, "#undef needs a name");
        m_macros.erase(line[2].text);
    } else if (name == "pragma") {
        pragma(line, lexer);
    } else if (name == "error") {
        std::string text;
        for (std::size_t i = 2; i < line.size(); ++i)
            text += (i > 2 ? " " : "") + line[i].text;
        fail(where, "#error " + text);
    } else if (name == "line" || name == "warning") {
        // Neither changes what the script defines.
    } else {
        fail(where, "unknown directive '#" + name + "'");
    }
}

void Preprocessor::include(const std::vector<Token>& line, const fs::path& current)
{
    const Location& where = line[0].where;
    std::vector<Token> operand(line.begin() + 2, line.end());
    if (operand.size() != 1 || operand[0].kind != Token::Kind::String) {
        std::vector<Token> expanded;
        expand(operand, expanded, &where);
        operand = expanded;
    }
    if (operand.size() != 1 || operand[0].kind != Token::Kind::String)
        fail(where, "#include needs \"file\" or <file>");
    std::string name = operand[0].text;
    std::replace(name.begin(), name.end(), '\\', '/');
    bool angled = operand[0].wide;

    std::vector<fs::path> candidates;
    if (fs::path(name).is_absolute()) {
        candidates.push_back(name);
    } else {
        if (!angled)
            candidates.push_back(current.parent_path() / name);
        for (const fs::path& dir : m_includeDirs)
            candidates.push_back(dir / name);
    }
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec))
            continue;
        fs::path canonical = fs::weakly_canonical(candidate, ec);
        if (ec)
            canonical = candidate;
        if (m_onceFiles.count(canonical))
            return;
        if (++m_includeDepth > maxIncludeDepth)
            fail(where, "#include nested too deeply");
        processFile(canonical, &where);
        --m_includeDepth;
        return;
    }
    fail(where, "cannot find include file '" + operand[0].text + "'");
}

void Preprocessor::pragma(const std::vector<Token>& line, Lexer& lexer)
{
    const Location& where = line[0].where;
    if (line.size() < 3)
        return;
    if (line[2].text == "once") {
        std::error_code ec;
        fs::path canonical = fs::weakly_canonical(fs::path(where.file), ec);
        m_onceFiles.insert(ec ? fs::path(where.file) : canonical);
        return;
    }
    if (line[2].text != "code_page")
        return; // other pragmas belong to other compilers
    if (line.size() != 6 || !line[3].isPunct("(") || !line[5].isPunct(")"))
        fail(where, "#pragma code_page needs (number)");
    unsigned codePage = 0;
    if (line[4].kind == Token::Kind::Identifier && line[4].text == "DEFAULT")
        codePage = CodePageUtf8;
    else if (line[4].kind == Token::Kind::Number)
        codePage = static_cast<unsigned>(line[4].number);
    if (codePage != CodePageUtf8 && codePage != 1252 && codePage != 28591)
        fail(line[4].where, "code page " + line[4].text + " is not supported (65001, 1252 or 28591)");
    m_codePage = codePage;
    lexer.setCodePage(codePage);
}

bool Preprocessor::evaluate(const std::vector<Token>& line, std::size_t from)
{
    const Location& where = line[0].where;
    std::vector<Token> resolved;
    for (std::size_t i = from; i < line.size(); ++i) {
        if (line[i].kind == Token::Kind::Identifier && line[i].text == "defined") {
            std::size_t j = i + 1;
            bool paren = j < line.size() && line[j].isPunct("(");
            if (paren)
                ++j;
            if (j >= line.size() || line[j].kind != Token::Kind::Identifier)
                fail(where, "defined needs a name");
            if (paren && (j + 1 >= line.size() || !line[j + 1].isPunct(")")))
                fail(where, "')' expected after defined(" + line[j].text);
            Token value = line[i];
            value.kind = Token::Kind::Number;
            value.number = m_macros.count(line[j].text) ? 1 : 0;
            resolved.push_back(value);
            i = paren ? j + 1 : j;
            continue;
        }
        resolved.push_back(line[i]);
    }
    std::vector<Token> expanded;
    expand(resolved, expanded, &where);
    if (expanded.empty())
        fail(where, "#if needs an expression");
    std::size_t pos = 0;
    Expression expr(expanded, pos, [](const Token&) { return std::optional<std::int64_t>(0); }, where);
    std::int64_t value = expr.parse();
    if (pos != expanded.size())
        fail(expanded[pos].where, "unexpected '" + expanded[pos].text + "' in #if");
    return value != 0;
}

void Preprocessor::expand(const std::vector<Token>& in, std::vector<Token>& out, const Location* useSite)
{
    for (const Token& t : in) {
        if (t.kind == Token::Kind::Identifier) {
            auto macro = m_macros.find(t.text);
            if (macro != m_macros.end()
                && std::find(m_expanding.begin(), m_expanding.end(), &macro->first) == m_expanding.end()) {
                const Location& site = useSite ? *useSite : t.where;
                if (++m_expansions > maxExpansions)
                    fail(site, "macro expansion is too large");
                m_expanding.push_back(&macro->first);
                expand(macro->second, out, &site);
                m_expanding.pop_back();
                continue;
            }
        }
        if (out.size() >= maxTokens)
            fail(useSite ? *useSite : t.where, "macro expansion is too large");
        out.push_back(t);
        if (useSite)
            out.back().where = *useSite;
    }
}

} // namespace rc
