// Run-time classes and dynamic creation; the command line.

#include "core_support.h"

#include <gtest/gtest.h>

#include <memory>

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
        CommandLineCase{{"a.smp", "b.smp"}, CCommandLineInfo::FileOpen, false, false, "a.smp", ""}));
