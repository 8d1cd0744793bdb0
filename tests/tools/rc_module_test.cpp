// The sample script as the class library sees it: compiled by pellorc at build time, linked in, and
// registered by its own registrar.
#include "resdata/ResourceData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace afx::res;

namespace {

constexpr unsigned IDR_SAMPLE = 300;
constexpr unsigned ID_FIRST = 40001;
constexpr unsigned ID_SECOND = 40002;
constexpr unsigned ID_NESTED = 40001 | 0x10;

std::string text(unsigned id)
{
    const StringEntry* s = FindString(id);
    return s ? s->text : "<missing>";
}

TEST(RcModule, RegistersItselfWithTheScriptsLanguage)
{
    ASSERT_NE(CurrentModule(), nullptr);
    EXPECT_EQ(CurrentModule()->language, 0x407u); // LANG_GERMAN, SUBLANG_GERMAN
}

TEST(RcModule, StringsResolveEscapesCodePagesAndThePreprocessor)
{
    struct Case {
        unsigned id;
        const char* expected;
    } cases[] = {
        {1, "Tab\there"},
        {2, "Quote \" and \" both"},
        {3, "Back\\slash \\q stays"},
        {4, "Octal AB, hex CD"},
        {5, "Line\nbreak"},
        {6, "Euro \u20AC, e acute \u00E9 and raw \u00E9"}, // code page 1252
        {7, "Adjacent strings"},
        {8, "joined across lines"},
        {9, "UTF-8 raw: \u00E9"}, // code page 65001
        {10, "Wide \u20AC"},       // a UTF-16 unit in a wide string
        {102, "chosen"},          // the #elif that holds
        {202, "chosen too"},      // #else of an #ifdef of an #undef'd name
        {ID_FIRST, "First command\nFirst"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.id), c.expected) << "string " << c.id;
    EXPECT_EQ(FindString(101), nullptr);
    EXPECT_EQ(FindString(103), nullptr);
    EXPECT_EQ(CurrentModule()->stringCount, std::size(cases));
}

TEST(RcModule, MenuKeepsOrderNestingAndOptions)
{
    const Menu* menu = FindMenu(IDR_SAMPLE);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->count, 2u);
    const MenuItem& top = menu->items[0];
    EXPECT_STREQ(top.text, "&Top");
    EXPECT_EQ(top.flags, MenuPopup);
    ASSERT_EQ(top.childCount, 4u);
    EXPECT_STREQ(top.children[0].text, "&First\tCtrl+F");
    EXPECT_EQ(top.children[0].id, ID_FIRST);
    EXPECT_EQ(top.children[1].flags, MenuGrayed | MenuChecked);
    EXPECT_EQ(top.children[2].flags, MenuSeparator);
    EXPECT_STREQ(top.children[2].text, "");

    const MenuItem& nested = top.children[3];
    EXPECT_EQ(nested.flags, MenuPopup | MenuInactive);
    ASSERT_EQ(nested.childCount, 2u);
    EXPECT_EQ(nested.children[0].id, ID_NESTED);
    EXPECT_EQ(nested.children[0].flags, MenuBreak);
    EXPECT_EQ(nested.children[1].id, ID_NESTED + 1);
    EXPECT_EQ(nested.children[1].flags, MenuBarBreak | MenuInactive);

    const MenuItem& help = menu->items[1];
    EXPECT_EQ(help.flags, MenuPopup | MenuHelp);
    ASSERT_EQ(help.childCount, 1u);
    EXPECT_EQ(help.children[0].id, 0xE140u); // ID_APP_ABOUT from afxres.h
}

TEST(RcModule, AcceleratorsTakeEveryKeyForm)
{
    const AccelTable* table = FindAccelerators(IDR_SAMPLE);
    ASSERT_NE(table, nullptr);
    struct Expected {
        unsigned flags, key, command;
    } expected[] = {
        {0, 3, ID_FIRST},                                                           // "^C"
        {AccelAlt, 'a', ID_SECOND},                                                 // "a", ASCII
        {AccelVirtKey | AccelControl, 'B', ID_FIRST},                               // "b", VIRTKEY
        {AccelVirtKey | AccelShift | AccelControl | AccelAlt | AccelNoInvert, 0x74, ID_SECOND}, // VK_F5
        {0, 65, ID_NESTED},
        {AccelVirtKey, 0x67, ID_NESTED}, // VK_NUMPAD7
    };
    ASSERT_EQ(table->count, std::size(expected));
    for (unsigned i = 0; i < table->count; ++i) {
        EXPECT_EQ(table->entries[i].flags, expected[i].flags) << "entry " << i;
        EXPECT_EQ(table->entries[i].key, expected[i].key) << "entry " << i;
        EXPECT_EQ(table->entries[i].command, expected[i].command) << "entry " << i;
    }
}

TEST(RcModule, ToolbarAndFiles)
{
    const ToolBar* bar = FindToolBar(IDR_SAMPLE);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->buttonWidth, 24u);
    EXPECT_EQ(bar->buttonHeight, 22u);
    ASSERT_EQ(bar->count, 3u);
    EXPECT_EQ(bar->items[0], ID_FIRST);
    EXPECT_EQ(bar->items[1], 0u);
    EXPECT_EQ(bar->items[2], ID_SECOND);

    // The bitmap is found beside the script through a backslashed path, the icon in an include folder.
    const FileResource* bitmap = FindBitmap(IDR_SAMPLE);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->size, 70u);
    EXPECT_EQ(std::memcmp(bitmap->data, "BM", 2), 0);
    EXPECT_EQ(bitmap->data[bitmap->size - 8], 0x40); // last bytes as on disk
    const FileResource* icon = FindIcon(IDR_SAMPLE);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size, 6u + 16 + 40 + 64 + 128 + 64);
    EXPECT_EQ(icon->data[icon->size - 65], 0x77);
}

TEST(RcModule, PlainDialogAndTheImpliedStylesOfEveryControl)
{
    const Dialog* d = FindDialog(301);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->caption, "Plain");
    EXPECT_EQ(d->x, 10);
    EXPECT_EQ(d->y, 20);
    EXPECT_EQ(d->cx, 200);
    EXPECT_EQ(d->cy, 100);
    EXPECT_EQ(d->style, 0x80000000u | 0x00800000u | 0x00080000u | 0x00C00000u); // default + CAPTION
    EXPECT_EQ(d->fontName, nullptr);
    EXPECT_EQ(d->menu, IDR_SAMPLE);
    EXPECT_STREQ(d->windowClass, "SampleClass");

    constexpr std::uint32_t child = 0x50000000; // WS_CHILD | WS_VISIBLE
    constexpr std::uint32_t group = 0x00020000, tabstop = 0x00010000, border = 0x00800000;
    struct Expected {
        const char* windowClass;
        const char* text;
        int id;
        int x, y, cx, cy;
        std::uint32_t style, exStyle;
    } expected[] = {
        {"STATIC", "Left", -1, 1, 2, 3, 4, child | group, 0},
        {"STATIC", "Right", -1, 5, 6, 7, 8, child | group | 0x2 | 0x80, 0},
        {"STATIC", "Centre", -1, 9, 10, 11, 12, child | 0x1, 0},                     // NOT WS_GROUP
        {"BUTTON", "Push", 10, 13, 14, 15, 16, child | tabstop | 0x08000000, 0x20000}, // WS_DISABLED, static edge
        {"BUTTON", "Default", 1, 17, 18, 19, 20, child | tabstop | 0x1, 0},
        {"BUTTON", "Group", 11, 21, 22, 23, 24, child | 0x7, 0},
        {"EDIT", "", 1001, 25, 26, 27, 28, child | tabstop | 0x80, 0}, // NOT WS_BORDER
        {"STATIC", "#300", 1002, 29, 30, 0, 0, child | 0x3, 0},
        {"BUTTON", "Custom", 12, 31, 32, 33, 34, child | tabstop | 0x3, 0},
        {"msctls_progress32", "", int(ID_SECOND), 35, 36, 37, 38, child | border, 0x200},
    };
    ASSERT_EQ(d->count, std::size(expected));
    for (unsigned i = 0; i < d->count; ++i) {
        const DialogControl& c = d->controls[i];
        const Expected& e = expected[i];
        SCOPED_TRACE("control " + std::to_string(i + 1));
        EXPECT_STREQ(c.windowClass, e.windowClass);
        EXPECT_STREQ(c.text, e.text);
        EXPECT_EQ(c.id, e.id);
        EXPECT_EQ(c.x, e.x);
        EXPECT_EQ(c.y, e.y);
        EXPECT_EQ(c.cx, e.cx);
        EXPECT_EQ(c.cy, e.cy);
        EXPECT_EQ(c.style, e.style);
        EXPECT_EQ(c.exStyle, e.exStyle);
    }
}

TEST(RcModule, ExtendedDialog)
{
    const Dialog* d = FindDialog(302);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->caption, "Extended");
    EXPECT_EQ(d->style, 0x80u | 0x80000000u | 0x00C00000u | 0x40u); // STYLE + FONT's DS_SETFONT
    EXPECT_EQ(d->exStyle, 0x80u);
    EXPECT_STREQ(d->fontName, "Sample Sans");
    EXPECT_EQ(d->fontPointSize, 9u);
    EXPECT_EQ(d->windowClass, nullptr);
    ASSERT_EQ(d->count, 1u);
    EXPECT_EQ(d->controls[0].style, 0x50000000u | 0x00010000u | 0x00020000u);
    EXPECT_EQ(d->controls[0].exStyle, 0x400u);
}

TEST(RcModule, VersionInformation)
{
    const VersionInfo* v = FindVersion(1);
    ASSERT_NE(v, nullptr);
    const std::uint16_t file[4] = {2, 3, 4, 5}, product[4] = {6, 7, 0, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v->fileVersion[i], file[i]);
        EXPECT_EQ(v->productVersion[i], product[i]);
    }
    EXPECT_EQ(v->fileFlagsMask, 0x3Fu);
    EXPECT_EQ(v->fileFlags, 0x6u);
    EXPECT_EQ(v->fileOs, 0x40004u);
    EXPECT_EQ(v->fileType, 2u);
    EXPECT_EQ(v->fileSubtype, 0u);
    ASSERT_EQ(v->blockCount, 2u);
    EXPECT_STREQ(v->blocks[0].name, "040704b0");
    ASSERT_EQ(v->blocks[0].count, 2u);
    EXPECT_STREQ(v->blocks[0].strings[0].key, "CompanyName");
    EXPECT_STREQ(v->blocks[0].strings[0].value, "Sample"); // the trailing \0 is not part of the text
    EXPECT_STREQ(v->blocks[0].strings[1].value, "two parts");
    EXPECT_STREQ(v->blocks[1].strings[0].value, "Sample Product");
    ASSERT_EQ(v->translationCount, 2u);
    const std::uint16_t translations[4] = {0x407, 1200, 0x409, 1252};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v->translations[i], translations[i]);
}

TEST(RcModule, LookupsMissAndRegistrationCanBeReplaced)
{
    const Module* compiled = CurrentModule();
    EXPECT_EQ(FindMenu(IDR_SAMPLE + 1), nullptr);
    EXPECT_EQ(FindDialog(IDR_SAMPLE), nullptr); // identifiers are per type
    EXPECT_EQ(FindIcon(ID_FIRST), nullptr);

    const StringEntry strings[] = {{7, "own"}};
    const Module own{.language = 1033, .strings = strings, .stringCount = 1};
    RegisterModule(&own);
    EXPECT_EQ(text(7), "own");
    EXPECT_EQ(FindMenu(IDR_SAMPLE), nullptr);
    RegisterModule(nullptr);
    EXPECT_EQ(FindString(7), nullptr);
    RegisterModule(compiled);
    EXPECT_EQ(text(7), "Adjacent strings");
}

} // namespace
