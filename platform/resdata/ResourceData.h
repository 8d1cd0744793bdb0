#pragma once

// The compiled form of a resource script. The resource compiler in tools/ emits one Module as C++
// source; the class library finds resources in it by identifier. Plain data only: no Qt here, so
// that the compiler's output builds without the window layer.

#include <cstddef>
#include <cstdint>

namespace afx::res {

struct StringEntry {
    unsigned id;
    const char* text; // UTF-8, escapes of the script already resolved
};

// Menu item flags, with the system's values.
inline constexpr unsigned MenuGrayed = 0x0001;    // MF_GRAYED
inline constexpr unsigned MenuChecked = 0x0008;   // MF_CHECKED
inline constexpr unsigned MenuPopup = 0x0010;     // MF_POPUP
inline constexpr unsigned MenuSeparator = 0x0800; // MF_SEPARATOR
inline constexpr unsigned MenuInactive = 0x0002;  // INACTIVE in the script (MF_DISABLED)
inline constexpr unsigned MenuHelp = 0x4000;      // HELP in the script (MF_HELP)
inline constexpr unsigned MenuBreak = 0x0040;     // MENUBREAK (MF_MENUBREAK)
inline constexpr unsigned MenuBarBreak = 0x0020;  // MENUBARBREAK (MF_MENUBARBREAK)

struct MenuItem {
    const char* text; // with '&' and "\t" as written in the script; empty for a separator
    unsigned id;      // 0 for separators and popups
    unsigned flags;
    const MenuItem* children; // popup items
    unsigned childCount;
};

struct Menu {
    unsigned id;
    const MenuItem* items;
    unsigned count;
};

// Accelerator flags, with the system's values.
inline constexpr unsigned AccelVirtKey = 0x01; // FVIRTKEY
inline constexpr unsigned AccelNoInvert = 0x02; // FNOINVERT
inline constexpr unsigned AccelShift = 0x04;   // FSHIFT
inline constexpr unsigned AccelControl = 0x08; // FCONTROL
inline constexpr unsigned AccelAlt = 0x10;     // FALT

struct Accel {
    unsigned flags;
    unsigned key; // virtual-key code when AccelVirtKey, else the character code
    unsigned command;
};

struct AccelTable {
    unsigned id;
    const Accel* entries;
    unsigned count;
};

struct ToolBar {
    unsigned id;
    unsigned buttonWidth;
    unsigned buttonHeight;
    const unsigned* items; // command identifiers in slot order; 0 for a separator
    unsigned count;
};

// The bytes of a file that the script names (BITMAP and ICON statements), as they are on disk.
struct FileResource {
    unsigned id;
    const unsigned char* data;
    std::size_t size;
};

struct DialogControl {
    const char* windowClass; // "STATIC", "BUTTON", "EDIT", "COMBOBOX", "LISTBOX", "SCROLLBAR" or a class name
    const char* text; // an ICON control's resource as "#128"
    int id;
    int x, y, cx, cy; // dialog units
    std::uint32_t style; // full window style, the statement's implied bits included (e.g. LTEXT: SS_LEFT|WS_GROUP)
    std::uint32_t exStyle;
};

struct Dialog {
    unsigned id;
    const char* caption;
    int x, y, cx, cy; // dialog units
    std::uint32_t style;
    std::uint32_t exStyle;
    const char* fontName; // null when the script gives no FONT
    unsigned fontPointSize;
    const DialogControl* controls; // in script order, which is the tab order
    unsigned count;
    unsigned menu = 0;                 // MENU statement, 0 for none
    const char* windowClass = nullptr; // CLASS statement
};

struct VersionString {
    const char* key;
    const char* value;
};

struct VersionStringBlock {
    const char* name; // e.g. "040904b0"
    const VersionString* strings;
    unsigned count;
};

struct VersionInfo {
    unsigned id;
    std::uint16_t fileVersion[4];
    std::uint16_t productVersion[4];
    std::uint32_t fileFlagsMask;
    std::uint32_t fileFlags;
    std::uint32_t fileOs;
    std::uint32_t fileType;
    std::uint32_t fileSubtype;
    const VersionStringBlock* blocks;
    unsigned blockCount;
    const std::uint16_t* translations; // language, code page, language, code page ...
    unsigned translationCount;         // number of pairs
};

// Every member defaults to empty, so a hand-written module names only the tables it has.
struct Module {
    unsigned language = 0; // LANGUAGE statement as primary | sub << 10, e.g. 1033
    const StringEntry* strings = nullptr; unsigned stringCount = 0;
    const Menu* menus = nullptr; unsigned menuCount = 0;
    const AccelTable* accelerators = nullptr; unsigned acceleratorCount = 0;
    const ToolBar* toolbars = nullptr; unsigned toolbarCount = 0;
    const FileResource* bitmaps = nullptr; unsigned bitmapCount = 0;
    const FileResource* icons = nullptr; unsigned iconCount = 0;
    const Dialog* dialogs = nullptr; unsigned dialogCount = 0;
    const VersionInfo* versions = nullptr; unsigned versionCount = 0;
};

// The compiled script registers its module during static initialisation (the generated source holds
// a registrar object, so link it as an object library). One module per program: a later
// registration replaces the earlier one (tests register modules of their own), and null clears it.
void RegisterModule(const Module* module);
const Module* CurrentModule();

// Each returns null when no module is registered or it holds no such resource.
const StringEntry* FindString(unsigned id);
const Menu* FindMenu(unsigned id);
const AccelTable* FindAccelerators(unsigned id);
const ToolBar* FindToolBar(unsigned id);
const FileResource* FindBitmap(unsigned id);
const FileResource* FindIcon(unsigned id);
const Dialog* FindDialog(unsigned id);
const VersionInfo* FindVersion(unsigned id);

} // namespace afx::res
