#include "Compiler.h"

#include "Parser.h"
#include "Preprocessor.h"

#include <sstream>

namespace fs = std::filesystem;

namespace rc {

Compilation compile(const fs::path& script, const std::vector<fs::path>& includeDirs)
{
    Preprocessor pre(includeDirs);
    std::vector<Token> tokens = pre.run(script);
    Compilation result;
    result.dependencies = pre.files();
    result.script = parse(tokens, includeDirs, result.dependencies);
    return result;
}

namespace {

std::string literal(const std::string& s)
{
    static const char* const digits = "01234567";
    std::string out = "\"";
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            out += '\\';
            out += digits[(c >> 6) & 7];
            out += digits[(c >> 3) & 7];
            out += digits[c & 7];
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string hex(std::uint32_t v)
{
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

class Emitter {
public:
    explicit Emitter(const Script& script)
        : m_script(script)
    {
    }

    std::string run(const std::string& scriptName);

private:
    std::string menuItems(const std::vector<MenuItemDef>& items);
    std::string bytes(const std::string& name, const std::vector<unsigned char>& data);
    template <typename T> static std::string ref(const std::string& name, const std::vector<T>& list)
    {
        return list.empty() ? "nullptr" : name;
    }

    const Script& m_script;
    std::ostringstream m_out;
    int m_counter = 0;
};

std::string Emitter::menuItems(const std::vector<MenuItemDef>& items)
{
    std::vector<std::string> children;
    for (const MenuItemDef& item : items)
        children.push_back(item.children.empty() ? "nullptr" : menuItems(item.children));
    std::string name = "menuItems" + std::to_string(++m_counter);
    m_out << "const MenuItem " << name << "[] = {\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItemDef& item = items[i];
        m_out << "    {" << literal(item.text) << ", " << item.id << ", " << hex(item.flags) << ", " << children[i]
              << ", " << item.children.size() << "},\n";
    }
    m_out << "};\n";
    return name;
}

std::string Emitter::bytes(const std::string& name, const std::vector<unsigned char>& data)
{
    m_out << "const unsigned char " << name << "[] = {";
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i % 16 == 0)
            m_out << "\n   ";
        m_out << ' ' << static_cast<unsigned>(data[i]) << ',';
    }
    m_out << "\n};\n";
    return name;
}

std::string Emitter::run(const std::string& scriptName)
{
    const Script& s = m_script;
    m_out << "// Compiled by pellorc from " << scriptName << ". Do not edit.\n"
          << "#include \"resdata/ResourceData.h\"\n\nnamespace {\n\nusing namespace afx::res;\n\n";

    if (!s.strings.empty()) {
        m_out << "const StringEntry strings[] = {\n";
        for (const auto& [id, text] : s.strings)
            m_out << "    {" << id << ", " << literal(text) << "},\n";
        m_out << "};\n\n";
    }

    std::vector<std::string> menuArrays;
    for (const MenuDef& m : s.menus)
        menuArrays.push_back(m.items.empty() ? "nullptr" : menuItems(m.items));
    if (!s.menus.empty()) {
        m_out << "const Menu menus[] = {\n";
        for (std::size_t i = 0; i < s.menus.size(); ++i)
            m_out << "    {" << s.menus[i].id << ", " << menuArrays[i] << ", " << s.menus[i].items.size() << "},\n";
        m_out << "};\n\n";
    }

    for (const AccelTableDef& t : s.accelerators) {
        if (t.entries.empty())
            continue;
        m_out << "const Accel accel" << t.id << "[] = {\n";
        for (const AccelDef& a : t.entries)
            m_out << "    {" << hex(a.flags) << ", " << hex(a.key) << ", " << a.command << "},\n";
        m_out << "};\n";
    }
    if (!s.accelerators.empty()) {
        m_out << "const AccelTable accelerators[] = {\n";
        for (const AccelTableDef& t : s.accelerators)
            m_out << "    {" << t.id << ", " << (t.entries.empty() ? "nullptr" : "accel" + std::to_string(t.id)) << ", "
                  << t.entries.size() << "},\n";
        m_out << "};\n\n";
    }

    for (const ToolBarDef& t : s.toolbars) {
        if (t.items.empty())
            continue;
        m_out << "const unsigned toolbarItems" << t.id << "[] = {";
        for (unsigned item : t.items)
            m_out << item << ", ";
        m_out << "};\n";
    }
    if (!s.toolbars.empty()) {
        m_out << "const ToolBar toolbars[] = {\n";
        for (const ToolBarDef& t : s.toolbars)
            m_out << "    {" << t.id << ", " << t.buttonWidth << ", " << t.buttonHeight << ", "
                  << (t.items.empty() ? "nullptr" : "toolbarItems" + std::to_string(t.id)) << ", " << t.items.size()
                  << "},\n";
        m_out << "};\n\n";
    }

    auto files = [&](const char* kind, const std::vector<FileDef>& list) {
        for (const FileDef& f : list)
            bytes(std::string(kind) + "Bytes" + std::to_string(f.id), f.bytes);
        if (list.empty())
            return;
        m_out << "const FileResource " << kind << "s[] = {\n";
        for (const FileDef& f : list)
            m_out << "    {" << f.id << ", " << kind << "Bytes" << f.id << ", sizeof " << kind << "Bytes" << f.id
                  << "},\n";
        m_out << "};\n\n";
    };
    files("bitmap", s.bitmaps);
    files("icon", s.icons);

    for (const DialogDef& d : s.dialogs) {
        if (d.controls.empty())
            continue;
        m_out << "const DialogControl dialogControls" << d.id << "[] = {\n";
        for (const ControlDef& c : d.controls)
            m_out << "    {" << literal(c.windowClass) << ", " << literal(c.text) << ", " << c.id << ", " << c.x << ", "
                  << c.y << ", " << c.cx << ", " << c.cy << ", " << hex(c.style) << ", " << hex(c.exStyle) << "},\n";
        m_out << "};\n";
    }
    if (!s.dialogs.empty()) {
        m_out << "const Dialog dialogs[] = {\n";
        for (const DialogDef& d : s.dialogs) {
            m_out << "    {.id = " << d.id << ", .caption = " << literal(d.caption) << ", .x = " << d.x
                  << ", .y = " << d.y << ", .cx = " << d.cx << ", .cy = " << d.cy << ", .style = " << hex(d.style)
                  << ", .exStyle = " << hex(d.exStyle)
                  << ", .fontName = " << (d.hasFont ? literal(d.fontName) : "nullptr")
                  << ", .fontPointSize = " << d.fontPointSize << ", .controls = "
                  << (d.controls.empty() ? "nullptr" : "dialogControls" + std::to_string(d.id))
                  << ", .count = " << d.controls.size() << ", .menu = " << d.menu
                  << ", .windowClass = " << (d.windowClass.empty() ? "nullptr" : literal(d.windowClass)) << "},\n";
        }
        m_out << "};\n\n";
    }

    for (const VersionDef& v : s.versions) {
        for (std::size_t b = 0; b < v.blocks.size(); ++b) {
            if (v.blocks[b].strings.empty())
                continue;
            m_out << "const VersionString versionStrings" << v.id << "_" << b << "[] = {\n";
            for (const auto& [key, value] : v.blocks[b].strings)
                m_out << "    {" << literal(key) << ", " << literal(value) << "},\n";
            m_out << "};\n";
        }
        if (!v.blocks.empty()) {
            m_out << "const VersionStringBlock versionBlocks" << v.id << "[] = {\n";
            for (std::size_t b = 0; b < v.blocks.size(); ++b)
                m_out << "    {" << literal(v.blocks[b].name) << ", "
                      << (v.blocks[b].strings.empty() ? "nullptr"
                                                      : "versionStrings" + std::to_string(v.id) + "_" + std::to_string(b))
                      << ", " << v.blocks[b].strings.size() << "},\n";
            m_out << "};\n";
        }
        if (!v.translations.empty()) {
            m_out << "const std::uint16_t versionTranslations" << v.id << "[] = {";
            for (std::uint16_t t : v.translations)
                m_out << hex(t) << ", ";
            m_out << "};\n";
        }
    }
    if (!s.versions.empty()) {
        m_out << "const VersionInfo versions[] = {\n";
        for (const VersionDef& v : s.versions) {
            auto quad = [&](const std::uint16_t (&q)[4]) {
                std::string text = "{";
                for (int i = 0; i < 4; ++i) {
                    text += std::to_string(q[i]);
                    text += i < 3 ? ", " : "}";
                }
                return text;
            };
            m_out << "    {" << v.id << ", " << quad(v.fileVersion) << ", " << quad(v.productVersion) << ", "
                  << hex(v.fileFlagsMask) << ", " << hex(v.fileFlags) << ", " << hex(v.fileOs) << ", "
                  << hex(v.fileType) << ", " << hex(v.fileSubtype) << ", "
                  << (v.blocks.empty() ? "nullptr" : "versionBlocks" + std::to_string(v.id)) << ", " << v.blocks.size()
                  << ", " << (v.translations.empty() ? "nullptr" : "versionTranslations" + std::to_string(v.id))
                  << ", " << v.translations.size() / 2 << "},\n";
        }
        m_out << "};\n\n";
    }

    auto count = [](std::size_t n) { return std::to_string(n); };
    m_out << "const Module module = {\n"
          << "    .language = " << s.language << ",\n"
          << "    .strings = " << (s.strings.empty() ? "nullptr" : "strings") << ", .stringCount = " << count(s.strings.size()) << ",\n"
          << "    .menus = " << ref("menus", s.menus) << ", .menuCount = " << count(s.menus.size()) << ",\n"
          << "    .accelerators = " << ref("accelerators", s.accelerators) << ", .acceleratorCount = " << count(s.accelerators.size()) << ",\n"
          << "    .toolbars = " << ref("toolbars", s.toolbars) << ", .toolbarCount = " << count(s.toolbars.size()) << ",\n"
          << "    .bitmaps = " << ref("bitmaps", s.bitmaps) << ", .bitmapCount = " << count(s.bitmaps.size()) << ",\n"
          << "    .icons = " << ref("icons", s.icons) << ", .iconCount = " << count(s.icons.size()) << ",\n"
          << "    .dialogs = " << ref("dialogs", s.dialogs) << ", .dialogCount = " << count(s.dialogs.size()) << ",\n"
          << "    .versions = " << ref("versions", s.versions) << ", .versionCount = " << count(s.versions.size()) << ",\n"
          << "};\n\n"
          << "const struct Registrar {\n"
          << "    Registrar() { RegisterModule(&module); }\n"
          << "} registrar;\n\n"
          << "} // namespace\n";
    return m_out.str();
}

std::string escapeDepPath(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '\\')
            out += '\\';
        if (c == '$')
            out += '$';
        out += c;
    }
    return out;
}

} // namespace

std::string emitModule(const Script& script, const std::string& scriptName)
{
    return Emitter(script).run(scriptName);
}

std::string depfileRule(const std::string& target, const std::vector<fs::path>& dependencies)
{
    std::string out = escapeDepPath(target) + ":";
    for (const fs::path& dep : dependencies)
        out += " \\\n  " + escapeDepPath(fs::absolute(dep).lexically_normal().string());
    return out + "\n";
}

} // namespace rc
