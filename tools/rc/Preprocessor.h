#pragma once

#include "Token.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace rc {

// The part of the C preprocessor that resource scripts use: #include, object-like #define and
// #undef, conditionals with defined(), #pragma once and #pragma code_page, #error.
class Preprocessor {
public:
    explicit Preprocessor(std::vector<std::filesystem::path> includeDirs);

    std::vector<Token> run(const std::filesystem::path& script);

    // Every file read, the script first, for the build's dependency list.
    const std::vector<std::filesystem::path>& files() const { return m_files; }

    // For names that scripts use as macros but that the compiler knows itself (e.g. VS_VERSION_INFO).
    bool isDefined(const std::string& name) const { return m_macros.count(name) != 0; }

private:
    struct Conditional {
        bool active;      // this branch's lines are used
        bool taken;       // some branch of this #if has been used
        bool seenElse;
        bool outerActive; // the lines around the #if are used
        Location where;
    };

    void processFile(const std::filesystem::path& path, const Location* from);
    void directive(std::vector<Token>& line, std::vector<Conditional>& conds, class Lexer& lexer,
                   const std::filesystem::path& path);
    void include(const std::vector<Token>& line, const std::filesystem::path& current);
    void pragma(const std::vector<Token>& line, Lexer& lexer);
    bool evaluate(const std::vector<Token>& line, std::size_t from);
    void expand(const std::vector<Token>& in, std::vector<Token>& out, const Location* useSite);

    std::vector<std::filesystem::path> m_includeDirs;
    std::vector<std::filesystem::path> m_files;
    std::set<std::filesystem::path> m_onceFiles;
    std::map<std::string, std::vector<Token>> m_macros;
    std::vector<const std::string*> m_expanding; // names of the macros being expanded, innermost last
    std::vector<Token> m_out;
    std::size_t m_expansions = 0;
    unsigned m_codePage;
    int m_includeDepth = 0;
};

} // namespace rc
