#pragma once

#include "Diagnostic.h"

#include <cstdint>
#include <string>

namespace rc {

struct Token {
    enum class Kind { Identifier, Number, String, Punct, Invalid };

    Kind kind = Kind::Punct;
    std::string text;        // identifier or punctuator as written; decoded UTF-8 for a string; the reason for Invalid
    std::int64_t number = 0; // value of a Number
    bool wide = false;       // L"..." string
    bool spaceBefore = false;
    Location where;

    bool is(Kind k, const char* s) const { return kind == k && text == s; }
    bool isPunct(const char* s) const { return is(Kind::Punct, s); }
};

} // namespace rc
