// pellorc's library driven in-process on scripts written to temporary folders, and the program
// itself for its exit status and outputs.
#include "Compiler.h"
#include "Diagnostic.h"
#include "ResourceFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

class RcCompiler : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "pellorc-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }

    void TearDown() override { fs::remove_all(m_dir); }

    fs::path write(const std::string& name, const std::string& text)
    {
        fs::path path = m_dir / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    rc::Compilation compile(const std::string& script, std::vector<fs::path> includeDirs = {})
    {
        includeDirs.push_back(AFX_INCLUDE_DIR);
        return rc::compile(write("main.rc", script), includeDirs);
    }

    // The message of the compilation's error, with the folder taken out of file names.
    std::string errorOf(const std::string& script)
    {
        try {
            compile(script);
        } catch (const rc::CompileError& e) {
            std::string message = e.what();
            std::string prefix = m_dir.string() + "/";
            for (std::size_t at; (at = message.find(prefix)) != std::string::npos;)
                message.erase(at, prefix.size());
            return message;
        }
        return "<no error>";
    }

    fs::path m_dir;
};

TEST_F(RcCompiler, ErrorsNameTheFileAndLine)
{
    struct Case {
        const char* script;
        const char* expected; // the start of the message
    } cases[] = {
        {"STRINGTABLE\nBEGIN\n  1 \"ok\"\n  UNDEFINED_ID \"x\"\nEND\n", "main.rc:4: error: undefined symbol 'UNDEFINED_ID'"},
        {"STRINGTABLE\nBEGIN\n  1 \"open\nEND\n", "main.rc:3: error: string is not closed"},
        {"STRINGTABLE\nBEGIN\n  1 \"\xff\"\nEND\n", "main.rc:3: error: string is not valid text in code page 65001"},
        {"/* open\n\n", "main.rc:1: error: comment is not closed"},
        {"/* a\nb\nc */ STRINGTABLE\nBEGIN\n x \"t\"\nEND\n", "main.rc:5: error: undefined symbol 'x'"},
        {"#define A 1 \\\n + 2\n\nBAD\n", "main.rc:4: error: 'BAD' is not a resource statement"},
        {"#if 1\nSTRINGTABLE BEGIN END\n", "main.rc:1: error: #if without #endif"},
        {"\n#else\n", "main.rc:2: error: #else without #if"},
        {"#if 1\n#else\n#elif 1\n#endif\n", "main.rc:3: error: #elif without #if"},
        {"#include \"missing.h\"\n", "main.rc:1: error: cannot find include file 'missing.h'"},
        {"#define X 1\n#error stop here\n", "main.rc:2: error: #error stop here"},
        {"#pragma code_page(932)\n", "main.rc:1: error: code page 932 is not supported"},
        {"#define F(x) x\n", "main.rc:1: error: macros with parameters are not supported"},
        {"#bogus\n", "main.rc:1: error: unknown directive '#bogus'"},
        {"#define LOOP LOOP\nSTRINGTABLE\nBEGIN\n LOOP \"x\"\nEND\n", "main.rc:4: error: undefined symbol 'LOOP'"},
        {"STRINGTABLE\nBEGIN\n 10/(2-2) \"x\"\nEND\n", "main.rc:3: error: division by zero"},
        {"STRINGTABLE\nBEGIN\n 5 \"a\"\nEND\nSTRINGTABLE\nBEGIN\n 5 \"b\"\nEND\n", "main.rc:7: error: string 5 is defined twice"},
        {"STRINGTABLE\nBEGIN\n 70000 \"a\"\nEND\n", "main.rc:3: error: string identifier 70000 is out of range"},
        {"1 MENU\nBEGIN\nEND\n\n1 MENU\nBEGIN\nEND\n", "main.rc:5: error: MENU 1 is defined twice"},
        {"0 MENU\nBEGIN\nEND\n", "main.rc:1: error: resource identifier 0 is out of range"},
        {"IDR_NONE MENU\nBEGIN\nEND\n", "main.rc:1: error: 'IDR_NONE' is not defined"},
        {"1 MENU\nBEGIN\n  MENUITEM \"a\", 5\n", "main.rc:3: error: END expected at the end of the menu"},
        {"1 MENU\nBEGIN\n  MENUITEM \"a\", 5,\nEND\n", "main.rc:4: error: menu option expected after ','"},
        {"1 ACCELERATORS\nBEGIN\n \"^A\", 100, VIRTKEY\nEND\n", "main.rc:3: error: \"^A\" is a control character"},
        {"1 ACCELERATORS\nBEGIN\n \"A\", 100, ASCII, SHIFT\nEND\n", "main.rc:3: error: SHIFT and CONTROL need a VIRTKEY"},
        {"1 ACCELERATORS\nBEGIN\n \"AB\", 100\nEND\n", "main.rc:3: error: an accelerator's key is one character"},
        {"1 TOOLBAR 16, 15\nBEGIN\n BUTTON 0\nEND\n", "main.rc:3: error: a button's command cannot be 0"},
        {"1 DIALOG 0,0,10,10\nBEGIN\n  LTEXT \"a\", -1, 0,0,1,1\n  SLIDER \"b\", 2, 0,0,1,1\nEND\n",
         "main.rc:4: error: unknown control statement 'SLIDER'"},
        {"1 DIALOG 0,0,10,10\nBEGIN\n  LTEXT \"a\", -1, 0,0,1\nEND\n", "main.rc:4: error: ',' expected before 'END'"},
        {"1 VERSIONINFO\nBEGIN\n BLOCK \"VarFileInfo\"\n BEGIN\n  VALUE \"Translation\", 0x409\n END\nEND\n",
         "main.rc:6: error: \"Translation\" needs pairs"},
        {"\n1 BITMAP \"bad.bmp\"\n", "main.rc:2: error: 'bad.bmp' is not a valid bitmap file"},
        {"1 ICON \"none.ico\"\n", "main.rc:1: error: cannot find file 'none.ico'"},
        {"1 CURSOR \"arrow.cur\"\n", "main.rc:1: error: resource type CURSOR is not supported"},
        {"#include \"inc.h\"\n", "inc.h:2: error: #if needs an expression"},
        {"#include \"self.h\"\n", "self.h:1: error: #include nested too deeply"},
    };
    write("bad.bmp", "BM but not a bitmap at all");
    write("inc.h", "#define A 1\n#if\n#endif\n");
    write("self.h", "#include \"self.h\"\n");
    for (const Case& c : cases) {
        std::string message = errorOf(c.script);
        EXPECT_EQ(message.substr(0, std::string(c.expected).size()), c.expected) << "script:\n" << c.script;
    }
}

TEST_F(RcCompiler, HostileInputFailsCleanly)
{
    std::string deep = "STRINGTABLE\nBEGIN\n" + std::string(100000, '(') + "1" + std::string(100000, ')') + " \"x\"\nEND\n";
    EXPECT_EQ(errorOf(deep), "main.rc:3: error: expression is nested too deeply");

    std::string menus = "1 MENU\n";
    for (int i = 0; i < 1000; ++i)
        menus += "BEGIN POPUP \"p\"\n";
    EXPECT_NE(errorOf(menus).find("menus are nested too deeply"), std::string::npos);

    // Each level doubles the expansion, even of nothing; the compiler stops instead of running on.
    std::string bomb = "#define M0\n";
    for (int i = 1; i <= 40; ++i)
        bomb += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + " M" + std::to_string(i - 1) + "\n";
    bomb += "STRINGTABLE\nBEGIN\n M40 \"x\"\nEND\n";
    EXPECT_EQ(errorOf(bomb), "main.rc:44: error: macro expansion is too large");
}

TEST_F(RcCompiler, SkippedLinesMayHoldAnything)
{
    rc::Script s = compile("#if 0\n\"open\n#bogus\n#if 1\n#else\n#endif\n#elif 1\n#define SHOWN 7\n#else\n"
                           "#define SHOWN 8\n#endif\nSTRINGTABLE\nBEGIN\n SHOWN \"y\"\nEND\n")
                       .script;
    ASSERT_EQ(s.strings.size(), 1u);
    EXPECT_EQ(s.strings.at(7), "y");
}

TEST_F(RcCompiler, SourceForms)
{
    // A byte-order mark, CRLF line ends, a splice before CRLF, and keywords in lower case.
    rc::Script s = compile("\xEF\xBB\xBF#define TWO \\\r\n 2\r\nstringtable\r\nbegin\r\n TWO \"two\"\r\nend\r\n").script;
    ASSERT_EQ(s.strings.size(), 1u);
    EXPECT_EQ(s.strings.at(2), "two");
}

TEST_F(RcCompiler, QuotedIncludesLookBesideTheirFileFirst)
{
    write("v.h", "#define V 1\n");
    write("w.h", "#define W 1\n");
    write("inc/v.h", "#define V 2\n");
    write("inc/w.h", "#define W 2\n");
    write("inc/sub/x.h", "#include \"y.h\"\n");
    write("inc/sub/y.h", "#define Y 3\n");
    rc::Compilation c = compile("#include \"v.h\"\n#include <w.h>\n#include <sub/x.h>\n"
                                "STRINGTABLE\nBEGIN\n V \"v\"\n W \"w\"\n Y \"y\"\nEND\n",
                                {m_dir / "inc"});
    EXPECT_EQ(c.script.strings.count(1), 1u);
    EXPECT_EQ(c.script.strings.count(2), 1u);
    EXPECT_EQ(c.script.strings.count(3), 1u);
    ASSERT_EQ(c.dependencies.size(), 5u);
    EXPECT_EQ(c.dependencies[0].filename(), "main.rc");
    EXPECT_EQ(c.dependencies[1], fs::weakly_canonical(m_dir / "v.h"));
    EXPECT_EQ(c.dependencies[2], fs::weakly_canonical(m_dir / "inc/w.h"));
    EXPECT_EQ(c.dependencies[4], fs::weakly_canonical(m_dir / "inc/sub/y.h"));
}

TEST_F(RcCompiler, EmbeddedFilesAreDependencies)
{
    std::ifstream in(fs::path(PELLOMARCH_TEST_DATA_DIR) / "images/Tiny.bmp", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    write("art/pic.bmp", bytes.str());
    rc::Compilation c = compile("5 BITMAP \"art\\\\pic.bmp\"\n");
    ASSERT_EQ(c.script.bitmaps.size(), 1u);
    EXPECT_EQ(c.script.bitmaps[0].bytes.size(), bytes.str().size());
    EXPECT_EQ(c.dependencies.back().filename(), "pic.bmp");
}

TEST(RcDepfile, EscapesWhatMakeAndNinjaWouldSplit)
{
    EXPECT_EQ(rc::depfileRule("/out dir/x.cpp", {"/a b/c.rc", "/d$e#.h"}),
              "/out\\ dir/x.cpp: \\\n  /a\\ b/c.rc \\\n  /d$$e\\#.h\n");
}

// A valid 4-bit 2x2 bitmap and a one-image icon, and one fault each, so that the checks the class
// library relies on are each seen to bite.
std::vector<unsigned char> bitmap4()
{
    std::vector<unsigned char> b(14 + 40 + 64 + 8, 0);
    b[0] = 'B', b[1] = 'M', b[10] = 14 + 40 + 64;
    b[14] = 40, b[18] = 2, b[22] = 2, b[26] = 1, b[28] = 4;
    return b;
}

std::vector<unsigned char> icon1()
{
    std::vector<unsigned char> b(6 + 16 + 40, 0);
    b[2] = 1, b[4] = 1, b[6 + 8] = 40, b[6 + 12] = 22, b[22] = 40;
    return b;
}

TEST(RcFiles, BitmapAndIconChecks)
{
    EXPECT_EQ(rc::checkBitmap(bitmap4()), "");
    EXPECT_EQ(rc::checkIcon(icon1()), "");

    struct Fault {
        const char* what;
        std::size_t at;
        unsigned char value;
    } bitmapFaults[] = {
        {"no BM header", 1, 'X'},          {"unknown header size", 14, 41},  {"bad size", 18, 0},
        {"planes must be 1", 26, 2},       {"unsupported colour depth", 28, 3},
        {"compressed bitmaps are not supported", 30, 2},
        {"pixel data offset out of place", 10, 20}, {"more colours than the depth allows", 46, 17},
        {"pixel data is cut off", 22, 3},
    };
    for (const Fault& f : bitmapFaults) {
        auto b = bitmap4();
        b[f.at] = f.value;
        EXPECT_EQ(rc::checkBitmap(b).rfind(f.what, 0), 0u) << f.what;
    }
    auto cut = bitmap4();
    cut.pop_back();
    EXPECT_EQ(rc::checkBitmap(cut), "pixel data is cut off");

    Fault iconFaults[] = {
        {"no icon header", 2, 2}, {"no images", 4, 0}, {"image directory is cut off", 4, 9},
        {"image 1 lies outside the file", 6 + 8, 41}, {"image 1 lies outside the file", 6 + 12, 5},
        {"image 1 has no bitmap header", 22, 12},
    };
    for (const Fault& f : iconFaults) {
        auto b = icon1();
        b[f.at] = f.value;
        EXPECT_EQ(rc::checkIcon(b), f.what);
    }
}

// The program: exit status, the message on standard error, and no output file on failure.
TEST_F(RcCompiler, ProgramWritesOutputsOrFailsWithoutThem)
{
    fs::path good = write("good.rc", "#include \"afxres.h\"\nSTRINGTABLE\nBEGIN\n AFX_IDS_APP_TITLE \"Title\"\nEND\n");
    fs::path bad = write("bad.rc", "STRINGTABLE\nBEGIN\n NOPE \"x\"\nEND\n");
    fs::path out = m_dir / "out.cpp", dep = m_dir / "out.d", err = m_dir / "err.txt";
    auto run = [&](const fs::path& script) {
        std::string command = std::string("'") + PELLORC_PATH + "' -I '" + AFX_INCLUDE_DIR + "' -o '" + out.string()
            + "' --depfile '" + dep.string() + "' '" + script.string() + "' 2>'" + err.string() + "'";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto read = [](const fs::path& p) {
        std::ifstream in(p);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };

    EXPECT_EQ(run(bad), 1);
    EXPECT_NE(read(err).find("bad.rc:3: error: undefined symbol 'NOPE'"), std::string::npos) << read(err);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(dep));

    EXPECT_EQ(run(good), 0) << read(err);
    EXPECT_NE(read(out).find("{57344, \"Title\"}"), std::string::npos);
    EXPECT_NE(read(dep).find("afxres.h"), std::string::npos);

    // A failing run leaves the last good output as it was.
    std::string before = read(out);
    EXPECT_EQ(run(bad), 1);
    EXPECT_EQ(read(out), before);
}

} // namespace
