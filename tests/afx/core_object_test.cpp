// Run-time classes and dynamic creation; the command line.

#include "core_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

using namespace coretest;

TEST(RuntimeClass, CreatesObjectsFromTheirDescriptorAndName)
{
    std::unique_ptr<CObject> view(RUNTIME_CLASS(TestView)->CreateObject());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->IsKindOf(RUNTIME_CLASS(CView)));
    EXPECT_TRUE(view->IsKindOf(RUNTIME_CLASS(CCmdTarget)));
    EXPECT_FALSE(view->IsKindOf(RUNTIME_CLASS(CDocument)));
    EXPECT_EQ(view->GetRuntimeClass(), RUNTIME_CLASS(TestView));
    EXPECT_STREQ(view->GetRuntimeClass()->m_lpszClassName, "TestView");

    std::unique_ptr<CObject> doc(CRuntimeClass::CreateObject("TestDoc"));
    ASSERT_NE(doc, nullptr);
    EXPECT_NE(DYNAMIC_DOWNCAST(TestDoc, doc.get()), nullptr);
    EXPECT_EQ(DYNAMIC_DOWNCAST(CView, doc.get()), nullptr);
}

TEST(RuntimeClass, RefusesWhatCannotBeCreated)
{
    // Names are exact, and a class without DYNCREATE has no constructor to call.
    EXPECT_EQ(CRuntimeClass::FromName("testdoc"), nullptr);
    EXPECT_EQ(CRuntimeClass::CreateObject("NoSuchClass"), nullptr);
    EXPECT_EQ(RUNTIME_CLASS(CSplitterWnd)->CreateObject(), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("CSplitterWnd"), RUNTIME_CLASS(CSplitterWnd));
}

struct CommandLineCase {
    std::vector<const char*> args;
    int shellCommand;
    bool embedded;
    bool automated;
    const char* fileName;
    const char* printer;
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

// A case's name spells its arguments: a leading '/' or '-' as Slash or Dash, other characters no
// name may hold as '_', the arguments joined by '_' ("Slashp_a_smp" for "/p a.smp").
std::string CaseName(const ::testing::TestParamInfo<CommandLineCase>& info)
{
    std::string name;
    for (const char* arg : info.param.args) {
        if (!name.empty())
            name += '_';
        std::string_view rest = arg;
        if (rest.starts_with('/') || rest.starts_with('-')) {
            name += rest[0] == '/' ? "Slash" : "Dash";
            rest.remove_prefix(1);
        }
        for (char c : rest)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name.empty() ? "NoArguments" : name;
}

TEST_P(CommandLine, ParsesSwitchesAndFiles)
{
    const CommandLineCase& c = GetParam();
    CWinApp app;
    std::vector<char*> argv{const_cast<char*>("prog")};
    for (const char* a : c.args)
        argv.push_back(const_cast<char*>(a));
    app.SetCommandLine(static_cast<int>(argv.size()), argv.data());
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_EQ(info.m_nShellCommand, c.shellCommand);
    EXPECT_EQ(info.m_bRunEmbedded != FALSE, c.embedded);
    EXPECT_EQ(info.m_bRunAutomated != FALSE, c.automated);
    EXPECT_EQ(info.m_strFileName, c.fileName);
    EXPECT_EQ(info.m_strPrinterName, c.printer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        CommandLineCase{{}, CCommandLineInfo::FileNew, false, false, "", ""},
        CommandLineCase{{"/Automation"}, CCommandLineInfo::FileNothing, false, true, "", ""},
        CommandLineCase{{"-Embedding"}, CCommandLineInfo::FileNothing, true, false, "", ""},
        // Letter case counts: these are no switches we know, so the start is an ordinary one.
        CommandLineCase{{"/automation"}, CCommandLineInfo::FileNew, false, false, "", ""},
        CommandLineCase{{"-EMBEDDING"}, CCommandLineInfo::FileNew, false, false, "", ""},
        CommandLineCase{{"C:\\docs\\a.smp"}, CCommandLineInfo::FileOpen, false, false, "C:\\docs\\a.smp", ""},
        CommandLineCase{{"/p", "a.smp"}, CCommandLineInfo::FilePrint, false, false, "a.smp", ""},
        CommandLineCase{{"/pt", "a.smp", "Laser", "drv", "LPT1"}, CCommandLineInfo::FilePrintTo, false, false,
                        "a.smp", "Laser"},
        CommandLineCase{{"/dde"}, CCommandLineInfo::FileDDE, false, false, "", ""},
        CommandLineCase{{"/Unregister"}, CCommandLineInfo::AppUnregister, false, false, "", ""},
        CommandLineCase{{"-Unregserver"}, CCommandLineInfo::AppUnregister, false, false, "", ""},
        CommandLineCase{{"a.smp", "b.smp"}, CCommandLineInfo::FileOpen, false, false, "a.smp", ""}),
    CaseName);

// On this platform a file name may begin with '/': an argument naming an existing host path is a
// file (given as its Windows path); the switches stay switches whatever the host holds.
TEST(CommandLine, HostPathsAreFilesAndSwitchesStaySwitches)
{
    const std::filesystem::path folder = Root() / "drive_c" / "docs";
    std::filesystem::create_directories(folder);
    for (const char* name : {"x.pel", "-p", "-odd.pel"})
        std::ofstream(folder / name) << "";
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const std::string absolute = (folder / "x.pel").string();

    struct Case {
        std::vector<std::string> args;
        int shellCommand;
        const char* fileName;
    };
    const Case cases[] = {
        {{absolute}, CCommandLineInfo::FileOpen, "C:\\docs\\x.pel"},
        {{"x.pel"}, CCommandLineInfo::FileOpen, "C:\\docs\\x.pel"},
        {{"./x.pel"}, CCommandLineInfo::FileOpen, "C:\\docs\\x.pel"},
        {{"-odd.pel"}, CCommandLineInfo::FileOpen, "C:\\docs\\-odd.pel"},
        // "-p" names a file here, but it is a switch all the same.
        {{"-p", absolute}, CCommandLineInfo::FilePrint, "C:\\docs\\x.pel"},
        // A slash that names nothing on the host is a switch, unknown here.
        {{"/srv/nothere/x.pel"}, CCommandLineInfo::FileNew, ""},
        {{"/Automation", absolute}, CCommandLineInfo::FileOpen, "C:\\docs\\x.pel"},
        {{"C:\\docs\\x.pel"}, CCommandLineInfo::FileOpen, "C:\\docs\\x.pel"},
    };
    for (const Case& c : cases) {
        CWinApp app;
        std::vector<char*> argv{const_cast<char*>("prog")};
        for (const std::string& a : c.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        app.SetCommandLine(static_cast<int>(argv.size()), argv.data());
        CCommandLineInfo info;
        app.ParseCommandLine(info);
        EXPECT_EQ(info.m_nShellCommand, c.shellCommand) << c.args.front();
        EXPECT_EQ(info.m_strFileName, c.fileName) << c.args.front();
    }
    std::filesystem::current_path(before);
}
