#include "Parser.h"

#include "Constants.h"
#include "Expression.h"
#include "ResourceFiles.h"

#include "resdata/ResourceData.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace rc {

namespace {

constexpr int maxMenuDepth = 32;

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string stripTrailingNuls(std::string s)
{
    while (!s.empty() && s.back() == '\0')
        s.pop_back();
    return s;
}

class Parser {
public:
    Parser(const std::vector<Token>& tokens, const std::vector<fs::path>& includeDirs, std::vector<fs::path>& files)
        : m_tokens(tokens)
        , m_includeDirs(includeDirs)
        , m_files(files)
    {
    }

    Script run();

private:
    // Token access
    bool atEnd() const { return m_pos >= m_tokens.size(); }
    const Token& peek(std::size_t ahead = 0) const;
    Location here() const;
    [[noreturn]] void fail(const std::string& message) const { throw CompileError(here(), message); }
    [[noreturn]] void failAt(const Location& where, const std::string& message) const { throw CompileError(where, message); }
    bool isKeyword(const char* word, std::size_t ahead = 0) const;
    bool acceptKeyword(const char* word);
    bool acceptPunct(const char* punct);
    void expectComma();
    void expectBegin();
    bool acceptEnd();
    std::string expectString(const char* what);

    // Values
    std::int64_t expression();
    std::uint32_t styleList(std::uint32_t base);
    unsigned resourceId(std::int64_t value, const Location& where) const;
    unsigned word(std::int64_t value, const Location& where, const char* what) const;
    int signedWord(std::int64_t value, const Location& where, const char* what) const;
    int controlId(std::int64_t value, const Location& where) const;

    // Statements
    void skipMemoryOptions();
    void skipOptionalStatements();
    void skipBlock();
    void stringTable();
    void menu(unsigned id);
    std::vector<MenuItemDef> menuItems(int depth);
    void accelerators(unsigned id);
    void toolbar(unsigned id);
    FileDef fileResource(unsigned id, bool icon);
    void dialog(unsigned id, bool ex);
    ControlDef control(const std::string& keyword, bool ex);
    void versionInfo(unsigned id);
    void versionBlock(VersionDef& version);

    template <typename List> void checkUnique(const List& list, unsigned id, const char* type, const Location& where) const;

    const std::vector<Token>& m_tokens;
    const std::vector<fs::path>& m_includeDirs;
    std::vector<fs::path>& m_files;
    std::size_t m_pos = 0;
    Script m_script;
};

const Token& Parser::peek(std::size_t ahead) const
{
    static const Token none{Token::Kind::Invalid, "end of file", 0, false, false, {}};
    return m_pos + ahead < m_tokens.size() ? m_tokens[m_pos + ahead] : none;
}

Location Parser::here() const
{
    if (!atEnd())
        return m_tokens[m_pos].where;
    return m_tokens.empty() ? Location{} : m_tokens.back().where;
}

bool Parser::isKeyword(const char* word, std::size_t ahead) const
{
    const Token& t = peek(ahead);
    return t.kind == Token::Kind::Identifier && upper(t.text) == word;
}

bool Parser::acceptKeyword(const char* word)
{
    if (!isKeyword(word))
        return false;
    ++m_pos;
    return true;
}

bool Parser::acceptPunct(const char* punct)
{
    if (!peek().isPunct(punct))
        return false;
    ++m_pos;
    return true;
}

void Parser::expectComma()
{
    if (!acceptPunct(","))
        fail("',' expected" + (atEnd() ? std::string() : " before '" + peek().text + "'"));
}

void Parser::expectBegin()
{
    if (!acceptKeyword("BEGIN") && !acceptPunct("{"))
        fail("BEGIN expected" + (atEnd() ? std::string() : " before '" + peek().text + "'"));
}

bool Parser::acceptEnd() { return acceptKeyword("END") || acceptPunct("}"); }

std::string Parser::expectString(const char* what)
{
    if (peek().kind != Token::Kind::String)
        fail(std::string(what) + " expected as a quoted string");
    return m_tokens[m_pos++].text;
}

std::int64_t Parser::expression()
{
    Expression expr(m_tokens, m_pos, [](const Token& t) { return builtinConstant(t.text); }, here());
    return expr.parse();
}

// A style list: terms joined by '|', where "NOT term" takes bits away from what the statement
// implies, as in "WS_CHILD | NOT WS_VISIBLE".
std::uint32_t Parser::styleList(std::uint32_t base)
{
    std::uint32_t style = base;
    do {
        bool negate = acceptKeyword("NOT");
        Expression expr(m_tokens, m_pos, [](const Token& t) { return builtinConstant(t.text); }, here());
        auto value = static_cast<std::uint32_t>(expr.parseTerm());
        style = negate ? style & ~value : style | value;
    } while (acceptPunct("|"));
    return style;
}

unsigned Parser::resourceId(std::int64_t value, const Location& where) const
{
    if (value < 1 || value > 0xFFFF)
        failAt(where, "resource identifier " + std::to_string(value) + " is out of range (1 to 65535)");
    return static_cast<unsigned>(value);
}

unsigned Parser::word(std::int64_t value, const Location& where, const char* what) const
{
    if (value < 0 || value > 0xFFFF)
        failAt(where, std::string(what) + " " + std::to_string(value) + " is out of range (0 to 65535)");
    return static_cast<unsigned>(value);
}

// Identifiers of controls are words; -1 and the like are written for IDC_STATIC, 40000 for a command.
int Parser::controlId(std::int64_t value, const Location& where) const
{
    if (value < -32768 || value > 0xFFFF)
        failAt(where, "control identifier " + std::to_string(value) + " is out of range");
    return static_cast<int>(value);
}

int Parser::signedWord(std::int64_t value, const Location& where, const char* what) const
{
    if (value < -32768 || value > 0xFFFF)
        failAt(where, std::string(what) + " " + std::to_string(value) + " is out of range");
    return value > 32767 ? static_cast<int>(value - 0x10000) : static_cast<int>(value);
}

template <typename List>
void Parser::checkUnique(const List& list, unsigned id, const char* type, const Location& where) const
{
    for (const auto& r : list) {
        if (r.id == id)
            failAt(where, std::string(type) + " " + std::to_string(id) + " is defined twice");
    }
}

void Parser::skipMemoryOptions()
{
    static const char* const options[] = {"PRELOAD", "LOADONCALL", "FIXED", "MOVEABLE", "DISCARDABLE",
                                          "PURE", "IMPURE", "SHARED", "NONSHARED"};
    for (;;) {
        bool any = false;
        for (const char* o : options)
            any = any || acceptKeyword(o);
        if (!any)
            return;
    }
}

void Parser::skipOptionalStatements()
{
    for (;;) {
        if (acceptKeyword("CHARACTERISTICS") || acceptKeyword("VERSION")) {
            expression();
        } else if (acceptKeyword("LANGUAGE")) {
            expression();
            expectComma();
            expression();
        } else {
            return;
        }
    }
}

void Parser::skipBlock()
{
    Location start = here();
    while (!atEnd() && !isKeyword("BEGIN") && !peek().isPunct("{"))
        ++m_pos;
    expectBegin();
    int depth = 1;
    while (depth > 0) {
        if (atEnd())
            failAt(start, "BEGIN without END");
        if (isKeyword("BEGIN") || peek().isPunct("{"))
            ++depth;
        else if (isKeyword("END") || peek().isPunct("}"))
            --depth;
        ++m_pos;
    }
}

Script Parser::run()
{
    while (!atEnd()) {
        Location where = here();
        if (acceptKeyword("LANGUAGE")) {
            std::int64_t primary = expression();
            expectComma();
            std::int64_t sub = expression();
            if (primary < 0 || primary > 0x3FF || sub < 0 || sub > 0x3F)
                failAt(where, "language out of range");
            m_script.language = static_cast<unsigned>(primary | (sub << 10));
            continue;
        }
        if (acceptKeyword("STRINGTABLE")) {
            stringTable();
            continue;
        }

        // name TYPE ...: the name is a number, or a word that names no constant.
        bool named = false;
        std::int64_t idValue = 0;
        std::string name;
        const Token& first = peek();
        if (first.kind == Token::Kind::Identifier && !builtinConstant(first.text)) {
            named = true;
            name = first.text;
            ++m_pos;
        } else if (first.kind == Token::Kind::String) {
            named = true;
            name = first.text;
            ++m_pos;
        } else {
            idValue = expression();
        }
        if (peek().kind != Token::Kind::Identifier) {
            if (named)
                failAt(where, "'" + name + "' is not a resource statement");
            fail("resource type expected");
        }
        Location typeWhere = here();
        std::string type = upper(m_tokens[m_pos++].text);
        skipMemoryOptions();

        if (type == "TEXTINCLUDE" || type == "DESIGNINFO" || type == "AFX_DIALOG_LAYOUT") {
            skipBlock(); // the resource editor's own notes
            continue;
        }
        static const std::set<std::string> known = {"MENU", "ACCELERATORS", "TOOLBAR", "BITMAP", "ICON",
                                                     "DIALOG", "DIALOGEX", "VERSIONINFO"};
        if (!known.count(type)) {
            if (named && type != "MENUEX" && type != "CURSOR" && type != "RCDATA" && type != "HTML"
                && type != "FONT" && type != "MESSAGETABLE")
                failAt(where, "'" + name + "' is not a resource statement");
            failAt(typeWhere, "resource type " + type + " is not supported");
        }
        if (named)
            failAt(where, "'" + name + "' is not defined: " + type + " resources need numeric identifiers");
        unsigned id = resourceId(idValue, where);

        if (type == "MENU") {
            checkUnique(m_script.menus, id, "MENU", where);
            menu(id);
        } else if (type == "ACCELERATORS") {
            checkUnique(m_script.accelerators, id, "ACCELERATORS", where);
            accelerators(id);
        } else if (type == "TOOLBAR") {
            checkUnique(m_script.toolbars, id, "TOOLBAR", where);
            toolbar(id);
        } else if (type == "BITMAP") {
            checkUnique(m_script.bitmaps, id, "BITMAP", where);
            m_script.bitmaps.push_back(fileResource(id, false));
        } else if (type == "ICON") {
            checkUnique(m_script.icons, id, "ICON", where);
            m_script.icons.push_back(fileResource(id, true));
        } else if (type == "DIALOG" || type == "DIALOGEX") {
            checkUnique(m_script.dialogs, id, "DIALOG", where);
            dialog(id, type == "DIALOGEX");
        } else {
            checkUnique(m_script.versions, id, "VERSIONINFO", where);
            versionInfo(id);
        }
    }
    return std::move(m_script);
}

void Parser::stringTable()
{
    skipMemoryOptions();
    skipOptionalStatements();
    expectBegin();
    while (!acceptEnd()) {
        if (atEnd())
            fail("END expected at the end of STRINGTABLE");
        Location where = here();
        unsigned id = word(expression(), where, "string identifier");
        acceptPunct(",");
        std::string text = expectString("string text");
        while (peek().kind == Token::Kind::String) // adjacent strings join, as in C
            text += m_tokens[m_pos++].text;
        if (!m_script.strings.emplace(id, std::move(text)).second)
            failAt(where, "string " + std::to_string(id) + " is defined twice");
    }
}

void Parser::menu(unsigned id)
{
    skipOptionalStatements();
    MenuDef def;
    def.id = id;
    def.items = menuItems(0);
    m_script.menus.push_back(std::move(def));
}

std::vector<MenuItemDef> Parser::menuItems(int depth)
{
    if (depth > maxMenuDepth)
        fail("menus are nested too deeply");
    expectBegin();
    std::vector<MenuItemDef> items;
    while (!acceptEnd()) {
        if (atEnd())
            fail("END expected at the end of the menu");
        MenuItemDef item;
        bool popup = false;
        if (acceptKeyword("MENUITEM")) {
            if (acceptKeyword("SEPARATOR")) {
                item.flags = afx::res::MenuSeparator;
                items.push_back(std::move(item));
                continue;
            }
            item.text = expectString("menu item text");
            expectComma();
            Location where = here();
            item.id = word(expression(), where, "menu command");
        } else if (acceptKeyword("POPUP")) {
            popup = true;
            item.text = expectString("popup text");
            item.flags = afx::res::MenuPopup;
        } else {
            fail("MENUITEM or POPUP expected" + (atEnd() ? std::string() : ", not '" + peek().text + "'"));
        }
        for (;;) {
            bool comma = acceptPunct(",");
            if (acceptKeyword("GRAYED")) item.flags |= afx::res::MenuGrayed;
            else if (acceptKeyword("INACTIVE")) item.flags |= afx::res::MenuInactive;
            else if (acceptKeyword("CHECKED")) item.flags |= afx::res::MenuChecked;
            else if (acceptKeyword("MENUBREAK")) item.flags |= afx::res::MenuBreak;
            else if (acceptKeyword("MENUBARBREAK")) item.flags |= afx::res::MenuBarBreak;
            else if (acceptKeyword("HELP")) item.flags |= afx::res::MenuHelp;
            else if (comma) fail("menu option expected after ','");
            else break;
        }
        if (popup)
            item.children = menuItems(depth + 1);
        items.push_back(std::move(item));
    }
    return items;
}

void Parser::accelerators(unsigned id)
{
    skipOptionalStatements();
    expectBegin();
    AccelTableDef table;
    table.id = id;
    while (!acceptEnd()) {
        if (atEnd())
            fail("END expected at the end of ACCELERATORS");
        Location where = here();
        AccelDef entry;
        std::string keyText;
        bool fromString = false;
        if (peek().kind == Token::Kind::String) {
            keyText = m_tokens[m_pos++].text;
            fromString = true;
        } else {
            entry.key = word(expression(), where, "key");
        }
        expectComma();
        Location commandWhere = here();
        entry.command = word(expression(), commandWhere, "command");
        bool ascii = false;
        while (acceptPunct(",")) {
            if (acceptKeyword("VIRTKEY")) entry.flags |= afx::res::AccelVirtKey;
            else if (acceptKeyword("ASCII")) ascii = true;
            else if (acceptKeyword("NOINVERT")) entry.flags |= afx::res::AccelNoInvert;
            else if (acceptKeyword("SHIFT")) entry.flags |= afx::res::AccelShift;
            else if (acceptKeyword("CONTROL")) entry.flags |= afx::res::AccelControl;
            else if (acceptKeyword("ALT")) entry.flags |= afx::res::AccelAlt;
            else fail("accelerator option expected (VIRTKEY, ASCII, NOINVERT, SHIFT, CONTROL, ALT)");
        }
        bool virtKey = entry.flags & afx::res::AccelVirtKey;
        if (virtKey && ascii)
            failAt(where, "an accelerator is either VIRTKEY or ASCII");
        if (!virtKey && (entry.flags & (afx::res::AccelShift | afx::res::AccelControl)))
            failAt(where, "SHIFT and CONTROL need a VIRTKEY accelerator");
        if (fromString) {
            if (keyText.size() == 2 && keyText[0] == '^') {
                if (virtKey)
                    failAt(where, "\"^" + keyText.substr(1) + "\" is a control character and cannot be VIRTKEY");
                char c = static_cast<char>(std::toupper(static_cast<unsigned char>(keyText[1])));
                if (c < '@' || c > '_')
                    failAt(where, "\"" + keyText + "\" is not a control character");
                entry.key = static_cast<unsigned>(c - '@');
            } else if (keyText.size() == 1) {
                entry.key = static_cast<unsigned char>(keyText[0]);
                // A virtual key is named by its upper-case letter; the lower-case codes are other keys.
                if (virtKey && keyText[0] >= 'a' && keyText[0] <= 'z')
                    entry.key = static_cast<unsigned>(keyText[0] - 'a' + 'A');
            } else {
                failAt(where, "an accelerator's key is one character, not \"" + keyText + "\"");
            }
        }
        table.entries.push_back(entry);
    }
    m_script.accelerators.push_back(std::move(table));
}

void Parser::toolbar(unsigned id)
{
    ToolBarDef bar;
    bar.id = id;
    Location where = here();
    std::int64_t w = expression();
    expectComma();
    std::int64_t h = expression();
    if (w < 1 || w > 256 || h < 1 || h > 256)
        failAt(where, "toolbar button size out of range (1 to 256)");
    bar.buttonWidth = static_cast<unsigned>(w);
    bar.buttonHeight = static_cast<unsigned>(h);
    expectBegin();
    while (!acceptEnd()) {
        if (atEnd())
            fail("END expected at the end of TOOLBAR");
        if (acceptKeyword("SEPARATOR")) {
            bar.items.push_back(0);
        } else if (acceptKeyword("BUTTON")) {
            Location buttonWhere = here();
            unsigned command = word(expression(), buttonWhere, "button command");
            if (command == 0)
                failAt(buttonWhere, "a button's command cannot be 0, which marks a separator");
            bar.items.push_back(command);
        } else {
            fail("BUTTON or SEPARATOR expected");
        }
    }
    m_script.toolbars.push_back(std::move(bar));
}

FileDef Parser::fileResource(unsigned id, bool icon)
{
    Location where = here();
    std::string name = expectString("file name");
    std::string portable = name;
    std::replace(portable.begin(), portable.end(), '\\', '/');
    std::vector<fs::path> candidates;
    if (fs::path(portable).is_absolute()) {
        candidates.push_back(portable);
    } else {
        candidates.push_back(fs::path(where.file).parent_path() / portable);
        for (const fs::path& dir : m_includeDirs)
            candidates.push_back(dir / portable);
    }
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec))
            continue;
        std::ifstream in(candidate, std::ios::binary);
        if (!in)
            failAt(where, "cannot read '" + candidate.string() + "'");
        FileDef def;
        def.id = id;
        def.path = candidate;
        def.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::string problem = icon ? checkIcon(def.bytes) : checkBitmap(def.bytes);
        if (!problem.empty())
            failAt(where, "'" + name + "' is not a valid " + (icon ? "icon" : "bitmap") + " file: " + problem);
        m_files.push_back(candidate);
        return def;
    }
    failAt(where, "cannot find file '" + name + "'");
}

void Parser::dialog(unsigned id, bool ex)
{
    DialogDef d;
    d.id = id;
    Location where = here();
    std::int64_t v[4];
    for (int i = 0; i < 4; ++i) {
        if (i)
            expectComma();
        v[i] = expression();
    }
    d.x = signedWord(v[0], where, "dialog x");
    d.y = signedWord(v[1], where, "dialog y");
    d.cx = signedWord(v[2], where, "dialog width");
    d.cy = signedWord(v[3], where, "dialog height");
    if (ex && acceptPunct(","))
        expression(); // help context

    std::uint32_t style = WS_POPUP | WS_BORDER | WS_SYSMENU;
    bool hasCaption = false;
    for (;;) {
        if (acceptKeyword("STYLE")) {
            style = styleList(0);
        } else if (acceptKeyword("EXSTYLE")) {
            d.exStyle = styleList(0);
        } else if (acceptKeyword("CAPTION")) {
            d.caption = expectString("caption");
            hasCaption = true;
        } else if (acceptKeyword("FONT")) {
            Location fontWhere = here();
            d.fontPointSize = word(expression(), fontWhere, "font size");
            expectComma();
            d.fontName = expectString("font name");
            d.hasFont = true;
            if (ex) { // weight, italic, character set
                for (int i = 0; i < 3 && acceptPunct(","); ++i)
                    expression();
            }
        } else if (acceptKeyword("MENU")) {
            Location menuWhere = here();
            if (peek().kind == Token::Kind::Identifier && !builtinConstant(peek().text))
                fail("menu name '" + peek().text + "' is not a number");
            d.menu = resourceId(expression(), menuWhere);
        } else if (acceptKeyword("CLASS")) {
            if (peek().kind == Token::Kind::String)
                d.windowClass = m_tokens[m_pos++].text;
            else if (peek().kind == Token::Kind::Identifier)
                d.windowClass = m_tokens[m_pos++].text;
            else
                fail("class name expected");
        } else if (acceptKeyword("LANGUAGE")) {
            expression();
            expectComma();
            expression();
        } else if (acceptKeyword("CHARACTERISTICS") || acceptKeyword("VERSION")) {
            expression();
        } else {
            break;
        }
    }
    d.style = style | (hasCaption ? WS_CAPTION : 0) | (d.hasFont ? DS_SETFONT : 0);

    expectBegin();
    while (!acceptEnd()) {
        if (atEnd())
            fail("END expected at the end of the dialog");
        if (peek().kind != Token::Kind::Identifier)
            fail("control statement expected");
        std::string keyword = upper(m_tokens[m_pos++].text);
        d.controls.push_back(control(keyword, ex));
    }
    m_script.dialogs.push_back(std::move(d));
}

ControlDef Parser::control(const std::string& keyword, bool ex)
{
    struct Kind {
        const char* keyword;
        const char* windowClass;
        std::uint32_t implied; // besides WS_CHILD | WS_VISIBLE
        bool hasText;
    };
    static const Kind kinds[] = {
        {"LTEXT", "STATIC", 0x0 | WS_GROUP, true},          {"RTEXT", "STATIC", 0x2 | WS_GROUP, true},
        {"CTEXT", "STATIC", 0x1 | WS_GROUP, true},          {"ICON", "STATIC", 0x3, true},
        {"PUSHBUTTON", "BUTTON", 0x0 | WS_TABSTOP, true},   {"DEFPUSHBUTTON", "BUTTON", 0x1 | WS_TABSTOP, true},
        {"CHECKBOX", "BUTTON", 0x2 | WS_TABSTOP, true},     {"AUTOCHECKBOX", "BUTTON", 0x3 | WS_TABSTOP, true},
        {"RADIOBUTTON", "BUTTON", 0x4, true},               {"STATE3", "BUTTON", 0x5 | WS_TABSTOP, true},
        {"AUTO3STATE", "BUTTON", 0x6 | WS_TABSTOP, true},   {"GROUPBOX", "BUTTON", 0x7, true},
        {"AUTORADIOBUTTON", "BUTTON", 0x9, true},           {"PUSHBOX", "BUTTON", 0xA | WS_TABSTOP, true},
        {"EDITTEXT", "EDIT", 0x0 | WS_BORDER | WS_TABSTOP, false},
        {"LISTBOX", "LISTBOX", 0x1 | WS_BORDER | WS_VSCROLL, false},
        {"COMBOBOX", "COMBOBOX", 0x1 | WS_TABSTOP, false},  {"SCROLLBAR", "SCROLLBAR", 0x0, false},
    };
    Location where = m_tokens[m_pos - 1].where;
    ControlDef c;

    auto textOrId = [&]() {
        if (peek().kind == Token::Kind::String)
            return m_tokens[m_pos++].text;
        Location w = here();
        return "#" + std::to_string(word(expression(), w, "resource identifier")); // an ordinal, as "#128"
    };
    auto rect = [&](bool optionalSize) {
        Location w = here();
        c.x = signedWord(expression(), w, "x");
        expectComma();
        c.y = signedWord(expression(), w, "y");
        if (optionalSize && !peek().isPunct(","))
            return;
        expectComma();
        c.cx = signedWord(expression(), w, "width");
        expectComma();
        c.cy = signedWord(expression(), w, "height");
    };
    auto tail = [&](std::uint32_t implied) {
        c.style = WS_CHILD | WS_VISIBLE | implied;
        if (acceptPunct(",")) {
            c.style = styleList(c.style);
            if (acceptPunct(",")) {
                c.exStyle = styleList(0);
                if (ex && acceptPunct(","))
                    expression(); // help context
            }
        }
    };

    if (keyword == "CONTROL") {
        c.text = textOrId();
        expectComma();
        Location idWhere = here();
        c.id = controlId(expression(), idWhere);
        expectComma();
        if (peek().kind == Token::Kind::String || peek().kind == Token::Kind::Identifier) {
            c.windowClass = m_tokens[m_pos++].text;
            static const char* const standard[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
            for (const char* s : standard) {
                if (upper(c.windowClass) == s)
                    c.windowClass = s;
            }
        } else {
            fail("window class expected");
        }
        expectComma();
        c.style = styleList(WS_CHILD | WS_VISIBLE);
        expectComma();
        rect(false);
        if (acceptPunct(",")) {
            c.exStyle = styleList(0);
            if (ex && acceptPunct(","))
                expression();
        }
        return c;
    }

    for (const Kind& k : kinds) {
        if (keyword != k.keyword)
            continue;
        c.windowClass = k.windowClass;
        if (k.hasText) {
            c.text = keyword == "ICON" ? textOrId() : expectString("control text");
            expectComma();
        }
        Location idWhere = here();
        c.id = controlId(expression(), idWhere);
        expectComma();
        rect(keyword == "ICON");
        tail(k.implied);
        return c;
    }
    failAt(where, "unknown control statement '" + keyword + "'");
}

void Parser::versionInfo(unsigned id)
{
    VersionDef v;
    v.id = id;
    auto quad = [&](std::uint16_t (&out)[4]) {
        Location where = here();
        for (int i = 0; i < 4; ++i) {
            if (i && !acceptPunct(","))
                break;
            out[i] = static_cast<std::uint16_t>(word(expression(), where, "version part"));
        }
    };
    auto dword = [&]() { return static_cast<std::uint32_t>(expression()); };
    for (;;) {
        if (acceptKeyword("FILEVERSION")) quad(v.fileVersion);
        else if (acceptKeyword("PRODUCTVERSION")) quad(v.productVersion);
        else if (acceptKeyword("FILEFLAGSMASK")) v.fileFlagsMask = dword();
        else if (acceptKeyword("FILEFLAGS")) v.fileFlags = dword();
        else if (acceptKeyword("FILEOS")) v.fileOs = dword();
        else if (acceptKeyword("FILETYPE")) v.fileType = dword();
        else if (acceptKeyword("FILESUBTYPE")) v.fileSubtype = dword();
        else break;
    }
    expectBegin();
    while (!acceptEnd()) {
        if (atEnd())
            fail("END expected at the end of VERSIONINFO");
        versionBlock(v);
    }
    m_script.versions.push_back(std::move(v));
}

void Parser::versionBlock(VersionDef& v)
{
    if (!acceptKeyword("BLOCK"))
        fail("BLOCK expected");
    std::string kind = expectString("block name");
    expectBegin();
    if (upper(kind) == "STRINGFILEINFO") {
        while (!acceptEnd()) {
            if (atEnd())
                fail("END expected at the end of StringFileInfo");
            if (!acceptKeyword("BLOCK"))
                fail("BLOCK \"language and code page\" expected");
            VersionBlockDef block;
            block.name = expectString("block name");
            expectBegin();
            while (!acceptEnd()) {
                if (atEnd())
                    fail("END expected at the end of the string block");
                if (!acceptKeyword("VALUE"))
                    fail("VALUE expected");
                std::string key = stripTrailingNuls(expectString("value name"));
                expectComma();
                std::string value = stripTrailingNuls(expectString("value text"));
                while (peek().kind == Token::Kind::String || peek().isPunct(",")) {
                    if (acceptPunct(","))
                        continue;
                    value += stripTrailingNuls(m_tokens[m_pos++].text);
                }
                block.strings.emplace_back(std::move(key), std::move(value));
            }
            v.blocks.push_back(std::move(block));
        }
    } else if (upper(kind) == "VARFILEINFO") {
        while (!acceptEnd()) {
            if (atEnd())
                fail("END expected at the end of VarFileInfo");
            if (!acceptKeyword("VALUE"))
                fail("VALUE expected");
            std::string key = expectString("value name");
            if (key != "Translation")
                fail("VarFileInfo holds only \"Translation\"");
            std::vector<std::uint16_t> pairs;
            while (acceptPunct(",")) {
                Location where = here();
                pairs.push_back(static_cast<std::uint16_t>(word(expression(), where, "translation")));
            }
            if (pairs.empty() || pairs.size() % 2)
                fail("\"Translation\" needs pairs of language and code page");
            v.translations.insert(v.translations.end(), pairs.begin(), pairs.end());
        }
    } else {
        fail("BLOCK \"StringFileInfo\" or \"VarFileInfo\" expected");
    }
}

} // namespace

Script parse(const std::vector<Token>& tokens, const std::vector<fs::path>& includeDirs, std::vector<fs::path>& files)
{
    return Parser(tokens, includeDirs, files).run();
}

} // namespace rc
