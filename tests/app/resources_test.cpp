// Pellomarch's resource script, compiled and registered, checked item by item.
#include "resdata/ResourceData.h"
#include "afxres.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace afx::res;

namespace {

// Virtual-key codes as Windows defines them, for the keys that have no printable character. Letter
// keys need no constant, since their code is the capital letter itself.
constexpr unsigned VK_BACK = 0x08, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F6 = 0x75;

// A missing string gives a marker with its id and not a null pointer, so a comparison fails with a
// message that names the string.
std::string text(unsigned id)
{
    const StringEntry* s = FindString(id);
    return s ? s->text : "<missing " + std::to_string(id) + ">";
}

// Cuts at each newline and keeps empty fields, since the position of a field gives its meaning. It
// starts with one field, so "" gives one empty field, "a\nb" gives two and "a\n" gives "a" and "".
std::vector<std::string> split(const std::string& s)
{
    std::vector<std::string> fields(1);
    for (char c : s) {
        if (c == '\n')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

TEST(Resources, LanguageIsEnglishUnitedStates)
{
    ASSERT_NE(CurrentModule(), nullptr);
    // 1033 is 0x0409, the same language number that the version block's name and translation
    // carry.
    EXPECT_EQ(CurrentModule()->language, 1033u);
}

TEST(Resources, MainMenuInOrder)
{
    // What one entry should be. The null text of a separator is compared as an empty string below,
    // because that is how the resource holds it.
    struct Item {
        const char* text; // null for a separator
        unsigned id;
        unsigned flags;
    };
    struct Popup {
        const char* text;
        std::vector<Item> items;
    };
    // Order counts here, separators included, because entries are compared by position.
    const std::vector<Popup> expected = {
        {"&File",
         {{"&Add\tCtrl+A", ID_PROGRAM_ADD, 0},
          {"&Remove\tCtrl+R", ID_PROGRAM_REMOVE, 0},
          {nullptr, 0, MenuSeparator},
          {"&Print...\tCtrl+P", ID_FILE_PRINT, 0},
          {"Print Pre&view", ID_FILE_PRINT_PREVIEW, 0},
          {"P&rint Setup...", ID_FILE_PRINT_SETUP, 0},
          {nullptr, 0, MenuSeparator},
          {"Recent File", ID_FILE_MRU_FILE1, MenuGrayed},
          {nullptr, 0, MenuSeparator},
          {"E&xit", ID_APP_EXIT, 0}}},
        {"&Edit",
         {{"&Undo\tCtrl+Z", ID_EDIT_UNDO, 0},
          {nullptr, 0, MenuSeparator},
          {"Cu&t\tCtrl+X", ID_EDIT_CUT, 0},
          {"&Copy\tCtrl+C", ID_EDIT_COPY, 0},
          {"&Paste\tCtrl+V", ID_EDIT_PASTE, 0}}},
        {"&View", {{"&Toolbar", ID_VIEW_TOOLBAR, 0}, {"&Status Bar", ID_VIEW_STATUS_BAR, 0}}},
        {"&Help",
         {{"&Help Topics", ID_HELP_FINDER, 0}, {nullptr, 0, MenuSeparator}, {"&About Pellomarch...", ID_APP_ABOUT, 0}}},
    };

    const Menu* menu = FindMenu(IDR_MAINFRAME);
    ASSERT_NE(menu, nullptr);
    // The counts must agree before the loop, since each index is used on both the resource and the
    // expected list. The same holds for the items of each popup.
    ASSERT_EQ(menu->count, expected.size());
    for (unsigned p = 0; p < menu->count; ++p) {
        const MenuItem& popup = menu->items[p];
        SCOPED_TRACE(expected[p].text);
        EXPECT_STREQ(popup.text, expected[p].text);
        // Equality, not a bit test: a top-level menu that was also greyed would fail.
        EXPECT_EQ(popup.flags, MenuPopup);
        ASSERT_EQ(popup.childCount, expected[p].items.size());
        for (unsigned i = 0; i < popup.childCount; ++i) {
            const MenuItem& item = popup.children[i];
            const Item& e = expected[p].items[i];
            SCOPED_TRACE("item " + std::to_string(i + 1));
            EXPECT_STREQ(item.text, e.text ? e.text : "");
            EXPECT_EQ(item.id, e.id);
            EXPECT_EQ(item.flags, e.flags);
            // No item opens a further submenu, which is what lets the prompt test below look just
            // one level down.
            EXPECT_EQ(item.childCount, 0u);
        }
    }
}

TEST(Resources, SixteenAcceleratorsInOrder)
{
    // Short names that keep the table readable; a modifier of 0 means the key alone.
    constexpr unsigned C = AccelControl, S = AccelShift, A = AccelAlt;
    // One command may have more than one key: Ctrl+C and Ctrl+Insert both copy, and Alt+Backspace
    // and Ctrl+Z both undo. The table is therefore compared by position and not looked up by
    // command.
    const struct {
        unsigned key, modifiers, command;
    } expected[] = {
        {'A', C, ID_PROGRAM_ADD},    {'C', C, ID_EDIT_COPY},      {'P', C, ID_FILE_PRINT},
        {'R', C, ID_PROGRAM_REMOVE}, {'S', C, ID_FILE_SAVE},      {'V', C, ID_EDIT_PASTE},
        {VK_BACK, A, ID_EDIT_UNDO},  {VK_DELETE, S, ID_EDIT_CUT}, {VK_F1, 0, ID_HELP},
        {VK_F1, S, ID_CONTEXT_HELP}, {VK_F6, 0, ID_NEXT_PANE},    {VK_F6, S, ID_PREV_PANE},
        {VK_INSERT, C, ID_EDIT_COPY}, {VK_INSERT, S, ID_EDIT_PASTE}, {'X', C, ID_EDIT_CUT},
        {'Z', C, ID_EDIT_UNDO},
    };
    const AccelTable* table = FindAccelerators(IDR_MAINFRAME);
    ASSERT_NE(table, nullptr);
    // Asserted before the loop, which runs to the table's count and reads the expected array at
    // the same index.
    ASSERT_EQ(table->count, 16u);
    for (unsigned i = 0; i < table->count; ++i) {
        SCOPED_TRACE("accelerator " + std::to_string(i + 1));
        EXPECT_EQ(table->entries[i].key, expected[i].key);
        // The whole flag word is compared, so an extra modifier fails as well as a missing one.
        // Shift+F1 needs AccelShift beside the two common flags, and F1 alone needs just those
        // two.
        EXPECT_EQ(table->entries[i].flags, AccelVirtKey | AccelNoInvert | expected[i].modifiers);
        EXPECT_EQ(table->entries[i].command, expected[i].command);
    }
}

TEST(Resources, ToolbarSlots)
{
    const ToolBar* bar = FindToolBar(IDR_MAINFRAME);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->buttonWidth, 16u);
    EXPECT_EQ(bar->buttonHeight, 15u);
    // The ten slots are eight buttons and two separators. Separators take no picture, so the
    // bitmap needs eight images of 16 pixels, which is the width of 128 that the bitmap test
    // expects.
    const unsigned expected[] = {ID_PROGRAM_ADD, ID_PROGRAM_REMOVE, ID_SEPARATOR,    ID_EDIT_CUT,  ID_EDIT_COPY,
                                 ID_EDIT_PASTE,  ID_SEPARATOR,      ID_FILE_PRINT, ID_APP_ABOUT, ID_CONTEXT_HELP};
    ASSERT_EQ(bar->count, std::size(expected));
    for (unsigned i = 0; i < bar->count; ++i)
        EXPECT_EQ(bar->items[i], expected[i]) << "slot " << i + 1;
}

TEST(Resources, ApplicationStrings)
{
    EXPECT_EQ(text(IDP_OLE_INIT_FAILED),
              "OLE initialization failed.  Make sure that the OLE libraries are the correct version.");
    EXPECT_EQ(text(AFX_IDS_APP_TITLE), "Pellomarch");
    EXPECT_EQ(text(AFX_IDS_IDLEMESSAGE), "For Help, press F1");
    EXPECT_EQ(text(AFX_IDS_HELPMODEMESSAGE), "Select an object on which to get Help");

    // The parts of a document string are told apart by position, so the empty ones must survive
    // the split. Dropping them would move "Pellomarch.Document" from index 5 to index 2.
    const std::vector<std::string> fields = split(text(IDR_MAINFRAME));
    const std::vector<std::string> expected = {"Pellomarch", "", "Pellom", "", "", "Pellomarch.Document",
                                               "Pellom Document"};
    EXPECT_EQ(fields, expected);
    EXPECT_EQ(fields[5].find(' '), std::string::npos); // a ProgID has no spaces
}

TEST(Resources, PromptsAndIndicators)
{
    // In a two-part string the text before the newline is the status-bar prompt and the text after
    // it the tool tip. Indicators and window-command prompts have one part.
    const struct {
        unsigned id;
        const char* text;
    } expected[] = {
        {ID_PROGRAM_ADD, "Add a new program\nAdd"},
        {ID_PROGRAM_REMOVE, "Remove an existing program\nRemove"},
        {ID_FILE_PRINT_SETUP, "Change the printer and printing options\nPrint Setup"},
        {ID_FILE_PRINT, "Print the active document\nPrint"},
        {ID_FILE_PRINT_PREVIEW, "Display full pages\nPrint Preview"},
        {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard\nCopy"},
        {ID_EDIT_CUT, "Cut the selection and put it on the Clipboard\nCut"},
        {ID_EDIT_PASTE, "Insert Clipboard contents\nPaste"},
        {ID_EDIT_UNDO, "Undo the last action\nUndo"},
        {ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},
        {ID_APP_EXIT, "Quit the application; prompts to save documents\nExit"},
        {ID_HELP_FINDER, "List Help topics\nHelp Topics"},
        {ID_CONTEXT_HELP, "Display help for clicked on buttons, menus and windows\nHelp"},
        {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
        {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
        {ID_INDICATOR_EXT, "EXT"},
        {ID_INDICATOR_CAPS, "CAP"},
        {ID_INDICATOR_NUM, "NUM"},
        {ID_INDICATOR_SCRL, "SCRL"},
        {ID_INDICATOR_OVR, "OVR"},
        {ID_INDICATOR_REC, "REC"},
        {AFX_IDS_SCSIZE, "Change the window size"},
        {AFX_IDS_SCMOVE, "Change the window position"},
        {AFX_IDS_SCMINIMIZE, "Reduce the window to an icon"},
        {AFX_IDS_SCMAXIMIZE, "Enlarge the window to full size"},
        {AFX_IDS_SCNEXTWINDOW, "Switch to the next document window"},
        {AFX_IDS_SCPREVWINDOW, "Switch to the previous document window"},
        {AFX_IDS_SCCLOSE, "Close the active window and prompts to save the documents"},
        {AFX_IDS_SCRESTORE, "Restore the window to normal size"},
        {AFX_IDS_SCTASKLIST, "Activate Task List"},
        {AFX_IDS_PREVIEW_CLOSE, "Close print preview mode\nCancel Preview"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(text(e.id), e.text) << "string " << e.id;
    // The recent-file ids are consecutive and both ends are included, so each of the sixteen
    // places has the same prompt.
    for (unsigned id = ID_FILE_MRU_FILE1; id <= ID_FILE_MRU_FILE16; ++id)
        EXPECT_EQ(text(id), "Open this document") << "string " << id;
}

// The standard commands that nothing offers still carry a prompt of the usual two-part form.
TEST(Resources, PromptsOfCommandsNeverOffered)
{
    // These commands are missing from the menu and the toolbar, so only their form is checked and
    // not their wording. A few of them, such as ID_FILE_SAVE and ID_NEXT_PANE, do have an
    // accelerator key.
    const unsigned ids[] = {ID_FILE_NEW,     ID_FILE_OPEN,     ID_FILE_CLOSE,      ID_FILE_SAVE,  ID_FILE_SAVE_AS,
                            ID_FILE_PAGE_SETUP, ID_EDIT_CLEAR, ID_EDIT_CLEAR_ALL,  ID_EDIT_FIND,  ID_EDIT_REPEAT,
                            ID_EDIT_REPLACE, ID_EDIT_SELECT_ALL, ID_EDIT_REDO,     ID_WINDOW_SPLIT, ID_HELP_INDEX,
                            ID_HELP_USING,   ID_HELP,          ID_NEXT_PANE,       ID_PREV_PANE};
    for (unsigned id : ids) {
        const std::vector<std::string> fields = split(text(id));
        // Also catches a string that is not there: the marker from text() has no newline, so it
        // gives one field, and the message prints it with the id.
        ASSERT_EQ(fields.size(), 2u) << "string " << id << ": " << text(id);
        EXPECT_FALSE(fields[0].empty()) << id;
        EXPECT_FALSE(fields[1].empty()) << id;
    }
}

// Every command that a menu item, key or button sends has a status-bar prompt.
TEST(Resources, EveryOfferedCommandHasAPrompt)
{
    // A set, because the same command may come from a menu, a key and a button. ID_EDIT_COPY has
    // all of these but needs checking once.
    std::set<unsigned> commands;
    const Menu* menu = FindMenu(IDR_MAINFRAME);
    ASSERT_NE(menu, nullptr);
    // Separators carry id 0 and are left out, since they send no command.
    for (unsigned p = 0; p < menu->count; ++p)
        for (unsigned i = 0; i < menu->items[p].childCount; ++i)
            if (menu->items[p].children[i].id)
                commands.insert(menu->items[p].children[i].id);
    const AccelTable* keys = FindAccelerators(IDR_MAINFRAME);
    ASSERT_NE(keys, nullptr);
    for (unsigned i = 0; i < keys->count; ++i)
        commands.insert(keys->entries[i].command);
    const ToolBar* bar = FindToolBar(IDR_MAINFRAME);
    ASSERT_NE(bar, nullptr);
    // Slots of 0 are separators here too. The accelerators need no such test, because each of them
    // names a command.
    for (unsigned i = 0; i < bar->count; ++i)
        if (bar->items[i])
            commands.insert(bar->items[i]);
    // Only the presence of the string matters here; the prompts' wording and form are checked in
    // the tests above.
    for (unsigned id : commands)
        EXPECT_NE(FindString(id), nullptr) << "command " << id;
}

TEST(Resources, AboutDialog)
{
    const Dialog* d = FindDialog(IDD_ABOUTBOX);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->caption, "About Pellomarch");
    EXPECT_EQ(d->x, 0);
    EXPECT_EQ(d->y, 0);
    // Dialog sizes are in dialog units, which follow the font, so these are not pixels and only
    // fit together with the font checked below.
    EXPECT_EQ(d->cx, 217);
    EXPECT_EQ(d->cy, 55);
    constexpr std::uint32_t WS_POPUP = 0x80000000, WS_CAPTION = 0x00C00000, WS_SYSMENU = 0x00080000,
                            DS_MODALFRAME = 0x80, DS_SETFONT = 0x40;
    // Compared as a whole, so a style bit that is added or lost fails. DS_SETFONT belongs in it
    // because the template names a font.
    EXPECT_EQ(d->style, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
    EXPECT_EQ(d->exStyle, 0u);
    EXPECT_STREQ(d->fontName, "MS Sans Serif");
    EXPECT_EQ(d->fontPointSize, 8u);
    EXPECT_EQ(d->menu, 0u);

    // child joins WS_CHILD (0x40000000) and WS_VISIBLE (0x10000000), which all four controls have.
    constexpr std::uint32_t child = 0x50000000, group = 0x00020000, tabstop = 0x00010000;
    // SS_NOPREFIX makes a static text show an ampersand as it is and not as an underline. Only the
    // first text has it.
    constexpr std::uint32_t SS_LEFT = 0, SS_NOPREFIX = 0x80, BS_DEFPUSHBUTTON = 1;
    // The order is that of the template, in which the OK button is third and not last. The static
    // texts share the id -1, so a control can be checked only by its position.
    const struct {
        const char* windowClass;
        int id;
        int x, y, cx, cy;
        std::uint32_t style;
    } expected[] = {
        {"STATIC", -1, 40, 10, 119, 8, child | group | SS_LEFT | SS_NOPREFIX},
        {"STATIC", -1, 39, 28, 119, 8, child | group | SS_LEFT},
        {"BUTTON", IDOK, 178, 7, 32, 14, child | group | tabstop | BS_DEFPUSHBUTTON},
        {"STATIC", -1, 39, 19, 118, 8, child | group | SS_LEFT},
    };
    ASSERT_EQ(d->count, 4u);
    for (unsigned i = 0; i < d->count; ++i) {
        const DialogControl& c = d->controls[i];
        SCOPED_TRACE("control " + std::to_string(i + 1));
        EXPECT_STREQ(c.windowClass, expected[i].windowClass);
        EXPECT_EQ(c.id, expected[i].id);
        EXPECT_EQ(c.x, expected[i].x);
        EXPECT_EQ(c.y, expected[i].y);
        EXPECT_EQ(c.cx, expected[i].cx);
        EXPECT_EQ(c.cy, expected[i].cy);
        EXPECT_EQ(c.style, expected[i].style);
        EXPECT_EQ(c.exStyle, 0u);
        // Each control must have some text, but only the version line and the button have their
        // exact wording checked below.
        EXPECT_NE(std::string(c.text), "");
    }
    EXPECT_STREQ(d->controls[0].text, "Pellomarch Version 1.0 b2");
    EXPECT_STREQ(d->controls[2].text, "OK");
}

TEST(Resources, VersionInformation)
{
    const VersionInfo* v = FindVersion(1);
    ASSERT_NE(v, nullptr);
    // The fixed part of the version block holds the four numbers separately, while the string
    // block holds them as the text "1, 0, 0, 1". Both places must be changed together.
    const std::array<std::uint16_t, 4> version = {1, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v->fileVersion[i], version[i]);
        EXPECT_EQ(v->productVersion[i], version[i]);
    }
    // The mask tells which bits of fileFlags are meaningful; the one flag that is set, 0x1, lies
    // inside it.
    EXPECT_EQ(v->fileFlagsMask, 0x3Fu);
    EXPECT_EQ(v->fileFlags, 0x1u);
    EXPECT_EQ(v->fileOs, 0x4u);
    EXPECT_EQ(v->fileType, 0x1u);
    EXPECT_EQ(v->fileSubtype, 0u);

    ASSERT_EQ(v->blockCount, 1u);
    // The name is the language and the code page in hexadecimal: 0409 and 04b0, which is 1200. It
    // must match the translation pair below, because programs build the block's name from that
    // pair to find the strings.
    EXPECT_STREQ(v->blocks[0].name, "040904b0");
    const struct {
        const char* key;
        const char* value; // null: our own wording, only required to be there
    } expected[] = {
        {"Comments", "BETA 2"},
        {"CompanyName", nullptr},
        {"FileDescription", "PELLOMARCH MFC Application"},
        {"FileVersion", "1, 0, 0, 1"},
        {"InternalName", "PELLOMARCH"},
        {"LegalCopyright", nullptr},
        {"OriginalFilename", "PELLOMARCH.EXE"},
        {"ProductName", "PELLOMARCH Application"},
        {"ProductVersion", "1, 0, 0, 1"},
    };
    ASSERT_EQ(v->blocks[0].count, std::size(expected));
    for (unsigned i = 0; i < v->blocks[0].count; ++i) {
        EXPECT_STREQ(v->blocks[0].strings[i].key, expected[i].key);
        // A null expectation asks only that the value is not empty, so this wording can change
        // without touching the test.
        if (expected[i].value)
            EXPECT_STREQ(v->blocks[0].strings[i].value, expected[i].value);
        else
            EXPECT_GT(std::strlen(v->blocks[0].strings[i].value), 0u) << expected[i].key;
    }
    // One pair is expected for the one string block, holding 0x0409 and 1200, as the block's name
    // says.
    ASSERT_EQ(v->translationCount, 1u);
    EXPECT_EQ(v->translations[0], 0x0409);
    EXPECT_EQ(v->translations[1], 1200);
}

// Little-endian fields of the BMP and ICO bytes.
unsigned u16(const unsigned char* p) { return p[0] | p[1] << 8; }
// The low half comes first: the bytes 28 00 00 00 give 40. Reading byte by byte also works at
// addresses that are not a multiple of four, such as the width at offset 18 of a bitmap file.
std::uint32_t u32(const unsigned char* p) { return u16(p) | std::uint32_t(u16(p + 2)) << 16; }

// The sixteen standard colours as 0xRRGGBB. The position in the array is the value a pixel holds,
// so the order is part of the check.
constexpr std::array<std::uint32_t, 16> standardPalette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};
// Names for positions in the palette above, not colour values: Red is 9 because entry 9 is
// 0xFF0000.
enum Colour { Black = 0, LightGrey = 7, Grey = 8, Red = 9, Yellow = 11, Blue = 12, White = 15 };

// A 4-bit DIB: its BITMAPINFOHEADER at `info`, the 16-entry palette after it, then the rows.
struct Dib {
    // Points into the resource's bytes, as pixels does; the struct owns nothing and checks no
    // bounds. The caller must compare sizes with the file before reading pixels.
    const unsigned char* info;
    // For an icon this is half the height in the header, which counts the colour and the mask rows
    // together.
    int width, height; // height of the colour image
    // The first stored row, which is the lowest row of the picture.
    const unsigned char* pixels;

    // Checks that the image has the plain 16-colour form that the other methods assume. Without
    // four bits per pixel and no compression, at() would read meaningless values.
    void expectStandard16() const
    {
        EXPECT_EQ(u32(info), 40u);
        EXPECT_EQ(u16(info + 12), 1u);  // planes
        EXPECT_EQ(u16(info + 14), 4u);  // bits per pixel
        EXPECT_EQ(u32(info + 16), 0u);  // uncompressed
        // Zero means the full palette for the bit depth, which is 16 entries for 4 bits, so both
        // numbers describe the same table.
        const unsigned colours = u32(info + 32);
        EXPECT_TRUE(colours == 0 || colours == 16);
        for (int i = 0; i < 16; ++i) {
            // Each entry takes four bytes in the order blue, green, red, unused, and the table
            // starts right behind the 40-byte header. The bytes are turned round to compare with
            // 0xRRGGBB.
            const unsigned char* entry = info + 40 + 4 * i;
            EXPECT_EQ(std::uint32_t(entry[2] << 16 | entry[1] << 8 | entry[0]), standardPalette[i]) << "colour " << i;
        }
    }
    // Rows are padded to a multiple of four bytes. A width of 128 takes 512 bits, or 64 bytes; a
    // width of 16 takes 64 bits, or 8 bytes.
    int stride() const { return (width * 4 + 31) / 32 * 4; }
    int at(int x, int y) const // y from the top
    {
        // Rows are stored from the bottom up, so y = 0 reads the last stored row. Two pixels share
        // a byte: x = 4 and x = 5 are both in byte 2.
        const unsigned char b = pixels[(height - 1 - y) * stride() + x / 2];
        // The left pixel of a pair is in the high half of the byte.
        return x % 2 ? b & 0xF : b >> 4;
    }
    // Works for icons only, since a plain bitmap has no mask behind its colour rows. A set bit
    // means that the background shows through.
    bool transparent(int x, int y) const // the AND mask after the colour rows
    {
        const unsigned char* mask = pixels + height * stride();
        // The mask has one bit per pixel and its own padding to four bytes, so widths of 16 and 32
        // both give 4 bytes a row.
        const int maskStride = (width + 31) / 32 * 4;
        // The leftmost pixel is the highest bit: x = 10 tests 0x20 in the second byte of the row.
        return mask[(height - 1 - y) * maskStride + x / 8] & (0x80 >> (x % 8));
    }
};

TEST(Resources, ToolbarBitmap)
{
    const FileResource* file = FindBitmap(IDR_MAINFRAME);
    ASSERT_NE(file, nullptr);
    // The file header, the info header and the palette take 14 + 40 + 64 = 118 bytes. More than
    // that must be there before the fields are read.
    ASSERT_GT(file->size, 14u + 40 + 64);
    const unsigned char* b = file->data;
    ASSERT_EQ(std::memcmp(b, "BM", 2), 0);
    // The width and height are at offsets 18 and 22 of the file. The pixels start where the field
    // at offset 10 says, not at a fixed place.
    Dib dib{b + 14, int(u32(b + 18)), int(u32(b + 22)), b + u32(b + 10)};
    ASSERT_EQ(dib.width, 128);
    ASSERT_EQ(dib.height, 15);
    dib.expectStandard16();
    // The rows need 64 * 15 = 960 bytes from the start of the pixels. This is checked before at()
    // reads them.
    ASSERT_GE(file->size, u32(b + 10) + std::size_t(dib.stride()) * 15);

    // Each of the eight buttons is drawn on the light grey background, with its motif's colours.
    const std::set<int> motif[8] = {{White, Black}, {Yellow, Black}, {Blue, Black}, {White, Black},
                                    {White, Black}, {White, Black},  {Yellow, Black}, {Blue, Black}};
    // Button n covers the 16 columns from n * 16. Its colours are gathered in a set, so the test
    // asks which ones occur and not where.
    for (int button = 0; button < 8; ++button) {
        std::set<int> colours;
        int background = 0;
        for (int y = 0; y < 15; ++y)
            for (int x = button * 16; x < button * 16 + 16; ++x) {
                colours.insert(dib.at(x, y));
                // The comparison adds 1 for each background pixel.
                background += dib.at(x, y) == LightGrey;
            }
        SCOPED_TRACE("button " + std::to_string(button + 1));
        EXPECT_EQ(dib.at(button * 16, 14), LightGrey);
        // More than 60 of the button's 240 pixels must be background, so a picture that fills the
        // whole button fails.
        EXPECT_GT(background, 16 * 15 / 4);
        // The motif's colours must be present, but others may be too, so small changes to the
        // drawing do not break the test.
        for (int c : motif[button])
            EXPECT_TRUE(colours.count(c)) << "colour " << c;
    }
}

TEST(Resources, IconsHoldA32And16PixelImageEach)
{
    // The colours are the ones each image must contain at both sizes; further colours are allowed.
    struct Expected {
        unsigned id;
        std::set<int> colours;
    } icons[] = {{IDR_MAINFRAME, {Red, Black}}, {IDR_PELLOMTYPE, {White, Grey, Red, Black}}};
    for (const Expected& e : icons) {
        SCOPED_TRACE("icon " + std::to_string(e.id));
        const FileResource* file = FindIcon(e.id);
        ASSERT_NE(file, nullptr);
        const unsigned char* b = file->data;
        // The type word tells an icon file from a cursor file, which has the same layout. The word
        // after it is the number of images.
        ASSERT_EQ(u16(b + 2), 1u); // an icon file
        ASSERT_EQ(u16(b + 4), 2u);
        const int sizes[2] = {32, 16};
        for (int i = 0; i < 2; ++i) {
            // The directory has a 6-byte header and then 16 bytes for each image, so the second
            // entry starts at offset 22.
            const unsigned char* entry = b + 6 + 16 * i;
            const int size = sizes[i];
            EXPECT_EQ(entry[0], size);
            EXPECT_EQ(entry[1], size);
            EXPECT_EQ(entry[2], 16); // colours
            const std::uint32_t length = u32(entry + 8), offset = u32(entry + 12);
            // The sum is made in std::size_t so that it cannot wrap at 32 bits, and it is checked
            // before the image's header is read.
            ASSERT_LE(std::size_t(offset) + length, file->size);
            // An icon image has no file header, so its info header is at the offset itself and the
            // pixels follow 40 + 64 bytes later. The height is taken from the expected size,
            // because the header's own value is doubled.
            Dib dib{b + offset, int(u32(b + offset + 4)), size, b + offset + 40 + 64};
            EXPECT_EQ(dib.width, size);
            EXPECT_EQ(int(u32(b + offset + 8)), 2 * size); // colour and mask rows together
            dib.expectStandard16();
            // The colour rows and the mask rows together. For 32 pixels this is 16 * 32 + 4 * 32 =
            // 640 bytes, which makes a length of 744; for 16 pixels it is 128 + 64 = 192, which
            // makes 296. An exact length keeps transparent() inside the image.
            const std::size_t imageBytes = std::size_t(dib.stride()) * size + (size + 31) / 32 * 4 * size;
            ASSERT_EQ(length, 40 + 64 + imageBytes);

            // Only pixels that are drawn count. A transparent pixel still has a colour value,
            // often black, which would otherwise meet the demand for black.
            std::set<int> colours;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    if (!dib.transparent(x, y))
                        colours.insert(dib.at(x, y));
            for (int c : e.colours)
                EXPECT_TRUE(colours.count(c)) << size << "px, colour " << c;
            // Two opposite corners must be clear. The other icon is not held to this.
            if (e.id == IDR_MAINFRAME) { // the arrow stands on a transparent background
                EXPECT_TRUE(dib.transparent(0, 0) && dib.transparent(size - 1, size - 1));
            }
        }
    }
}

} // namespace
