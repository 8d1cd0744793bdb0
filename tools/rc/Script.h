#pragma once

#include "Diagnostic.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace rc {

// A resource script as parsed, before it is written out as a module.

struct MenuItemDef {
    std::string text;
    unsigned id = 0;
    unsigned flags = 0; // afx::res::Menu* values
    std::vector<MenuItemDef> children;
};

struct MenuDef {
    unsigned id = 0;
    std::vector<MenuItemDef> items;
};

struct AccelDef {
    unsigned flags = 0;
    unsigned key = 0;
    unsigned command = 0;
};

struct AccelTableDef {
    unsigned id = 0;
    std::vector<AccelDef> entries;
};

struct ToolBarDef {
    unsigned id = 0;
    unsigned buttonWidth = 0;
    unsigned buttonHeight = 0;
    std::vector<unsigned> items; // 0 for a separator
};

struct FileDef {
    unsigned id = 0;
    std::filesystem::path path;
    std::vector<unsigned char> bytes;
};

struct ControlDef {
    std::string windowClass;
    std::string text;
    int id = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
};

struct DialogDef {
    unsigned id = 0;
    std::string caption;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    bool hasFont = false;
    std::string fontName;
    unsigned fontPointSize = 0;
    unsigned menu = 0;
    std::string windowClass;
    std::vector<ControlDef> controls;
};

struct VersionBlockDef {
    std::string name;
    std::vector<std::pair<std::string, std::string>> strings;
};

struct VersionDef {
    unsigned id = 0;
    std::uint16_t fileVersion[4] = {};
    std::uint16_t productVersion[4] = {};
    std::uint32_t fileFlagsMask = 0;
    std::uint32_t fileFlags = 0;
    std::uint32_t fileOs = 0;
    std::uint32_t fileType = 0;
    std::uint32_t fileSubtype = 0;
    std::vector<VersionBlockDef> blocks;
    std::vector<std::uint16_t> translations; // language, code page, ...
};

struct Script {
    unsigned language = 0;
    std::map<unsigned, std::string> strings;
    std::vector<MenuDef> menus;
    std::vector<AccelTableDef> accelerators;
    std::vector<ToolBarDef> toolbars;
    std::vector<FileDef> bitmaps;
    std::vector<FileDef> icons;
    std::vector<DialogDef> dialogs;
    std::vector<VersionDef> versions;
};

} // namespace rc
