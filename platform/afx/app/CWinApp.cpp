#include "afx/app/CWinApp.h"

#include "afx/app/CCommandLineInfo.h"
#include "afx/app/CRecentFileList.h"
#include "afx/dialogs/AfxMessageBox.h"
#include "afx/doc/CDocTemplate.h"
#include "afx/doc/CDocument.h"
#include "afx/doc/DocPrompts.h"
#include "afx/help/HelpFile.h"
#include "afx/help/HelpWindow.h"
#include "afx/ole/AfxOle.h"
#include "afx/ole/AutomationDisplay.h"
#include "resdata/ResourceData.h"
#include "afx/wnd/ActionCmdUI.h"
#include "afx/wnd/BarExtensionIcons.h"
#include "afx/wnd/CFrameWnd.h"
#include "afx/wnd/FrameImpl.h"
#include "win/FileApi.h"
#include "win/Profile.h"
#include "win/Registry.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>

#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
    ON_COMMAND(ID_APP_EXIT, OnAppExit)
    ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnOpenRecentFile)
    ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

namespace afx::detail {

class AppImpl {
public:
    std::unique_ptr<QPrinter> printer;
    int exitCode = 0;
};

} // namespace afx::detail

namespace {

CWinApp* s_app = nullptr;
int s_exitCode = 0;
bool s_running = false;     // inside Run's message loop
bool s_quitPending = false; // asked for before the loop ran: Run ends at once
bool s_exiting = false;
bool s_ownToolkit = false;  // AfxWinInit made the QApplication     // the process is ending: the toolkit's statics may be gone

using afx::detail::HELP_CONTEXT;
using afx::detail::HELP_FINDER;

} // namespace

CWinApp* AfxGetApp()
{
    return s_app;
}

CWnd* AfxGetMainWnd()
{
    return s_app ? s_app->m_pMainWnd : nullptr;
}

LPCTSTR AfxGetAppName()
{
    return s_app ? s_app->m_pszAppName : nullptr;
}

// Only the message loop of Run is ended; asked before it runs, Run returns at once. Outside it (a
// test driving windows itself) asking Qt to exit would make every later modal loop return at once.
void AfxPostQuitMessage(int nExitCode)
{
    s_exitCode = nExitCode;
    if (!s_running)
        s_quitPending = true;
    if (qApp && s_running)
        QMetaObject::invokeMethod(
            qApp, [nExitCode] {
                if (s_running)
                    QCoreApplication::exit(nExitCode);
            },
            Qt::QueuedConnection);
}

CWinApp::CWinApp(LPCTSTR lpszAppName)
    : m_impl(std::make_unique<afx::detail::AppImpl>())
{
    if (lpszAppName) {
        m_strAppName = lpszAppName;
        m_pszAppName = m_strAppName;
    }
    s_app = this;
}

CWinApp::~CWinApp()
{
    ShutDown();
    if (s_app == this)
        s_app = nullptr;
}

void CWinApp::ShutDown()
{
    // Windows die with the toolkit; once it is gone, or going, nothing of it may be touched.
    if (!qApp || s_exiting)
        return;
    if (m_pMainWnd && m_pMainWnd->m_hWnd)
        m_pMainWnd->DestroyWindow();
    m_pMainWnd = nullptr;
    for (CDocTemplate* t : m_templates)
        delete t;
    m_templates.clear();
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;
}

void CWinApp::SetCommandLine(int argc, char** argv)
{
    m_args.clear();
    m_strCmdLine.Empty();
    for (int i = 1; i < argc; ++i) {
        m_args.emplace_back(argv[i]);
        if (i > 1)
            m_strCmdLine += ' ';
        m_strCmdLine += argv[i];
    }
    m_lpCmdLine = m_strCmdLine;
    if (argc > 0 && argv[0]) {
        std::string exe = argv[0];
        const size_t slash = exe.find_last_of("/\\");
        if (slash != std::string::npos)
            exe = exe.substr(slash + 1);
        const size_t dot = exe.rfind('.');
        if (dot != std::string::npos && dot > 0)
            exe = exe.substr(0, dot);
        m_strExeName = exe;
        m_pszExeName = m_strExeName;
    }
    ResolveNames();
}

// The title, the help file and the profile follow the program unless the program set them.
void CWinApp::ResolveNames()
{
    if (!m_pszAppName) {
        if (const afx::res::StringEntry* s = afx::res::FindString(AFX_IDS_APP_TITLE))
            m_strAppName = s->text;
        else
            m_strAppName = m_strExeName;
        m_pszAppName = m_strAppName;
    }
    if (!m_pszHelpFilePath) {
        char path[MAX_PATH] = {};
        const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
        if (n > 0 && n < MAX_PATH) {
            m_strHelpFilePath = CString(afx::detail::HelpFileOf(path));
            m_pszHelpFilePath = m_strHelpFilePath;
        }
    }
    if (!m_pszProfileName) {
        std::string name = m_strExeName.IsEmpty() ? std::string("PELLOMARCH") : m_strExeName.str();
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        m_strProfileName = CString(name + ".INI");
        m_pszProfileName = m_strProfileName;
    }
}

BOOL CWinApp::InitApplication()
{
    ResolveNames();
    return TRUE;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    if (m_pRecentFileList)
        SaveStdProfileSettings();
    return s_exitCode;
}

int CWinApp::Run()
{
    if (!qApp)
        return ExitInstance();
    // Started without a window (for automation) the loop runs until the program asks to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    if (s_quitPending) {
        s_quitPending = false;
        return ExitInstance();
    }
    afx::detail::SetIdlePending();
    s_running = true;
    const int code = QApplication::exec();
    s_running = false;
    s_exitCode = code;
    return ExitInstance();
}

BOOL CWinApp::OnIdle(LONG lCount)
{
    if (lCount == 0 && m_pMainWnd && m_pMainWnd->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
        static_cast<CFrameWnd*>(m_pMainWnd)->OnIdleUpdateCmdUI();
    return FALSE;
}

BOOL CWinApp::PreTranslateMessage(void*)
{
    return FALSE;
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    if (pTemplate)
        m_templates.push_back(pTemplate);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const
{
    return m_templates.empty() ? nullptr : reinterpret_cast<POSITION>(std::uintptr_t{1});
}

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const
{
    const auto index = reinterpret_cast<std::uintptr_t>(pos) - 1;
    if (!pos || index >= m_templates.size()) {
        pos = nullptr;
        return nullptr;
    }
    pos = index + 1 < m_templates.size() ? reinterpret_cast<POSITION>(index + 2) : nullptr;
    return m_templates[index];
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR lpszFileName)
{
    if (m_templates.empty()) {
        TRACE("Error: no document templates registered with CWinApp.\n");
        return nullptr;
    }
    return m_templates.front()->OpenDocumentFile(lpszFileName);
}

void CWinApp::AddToRecentFileList(LPCTSTR lpszPathName)
{
    if (!m_pRecentFileList)
        return;
    m_pRecentFileList->Add(lpszPathName);
    // Written at once, so the list survives a program that does not end normally.
    m_pRecentFileList->WriteList();
}

void CWinApp::CloseAllDocuments(BOOL bEndSession)
{
    for (CDocTemplate* t : m_templates)
        t->CloseAllDocuments(bEndSession);
}

BOOL CWinApp::SaveAllModified()
{
    for (CDocTemplate* t : m_templates) {
        if (!t->SaveAllModified())
            return FALSE;
    }
    return TRUE;
}

namespace {

// The switches the class library knows stay switches, whatever the host holds under their names.
bool isKnownSwitch(const char* name)
{
    for (const char* known : {"p", "pt", "dde", "Unregister", "Unregserver", "Embedding", "Automation"})
        if (std::strcmp(name, known) == 0)
            return true;
    return false;
}

// An argument that names an existing host entry (absolute, or relative to the current folder), as
// the Windows path of that entry; empty for any other argument.
std::string hostFileArgument(const char* arg)
{
    const QFileInfo info(QString::fromUtf8(arg));
    if (!*arg || !info.exists())
        return {};
    return GetDosFileNameA(info.absoluteFilePath().toUtf8().constData());
}

} // namespace

// On this platform a file name may begin with '/': an argument that names an existing host path
// is a file, unless it is one of the switches.
void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo)
{
    const size_t n = m_args.size();
    for (size_t i = 0; i < n; ++i) {
        const char* arg = m_args[i];
        // Only the file's place takes a host path; the printer's names after "pt" stay as given.
        const std::string host = rCmdInfo.m_strFileName.IsEmpty() ? hostFileArgument(arg) : std::string();
        const bool looksLikeSwitch = arg[0] == '-' || arg[0] == '/';
        const BOOL bFlag = looksLikeSwitch && (host.empty() || isKnownSwitch(arg + 1));
        if (bFlag)
            rCmdInfo.ParseParam(arg + 1, TRUE, i + 1 == n);
        else
            rCmdInfo.ParseParam(host.empty() ? arg : host.c_str(), FALSE, i + 1 == n);
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo)
{
    BOOL bResult = TRUE;
    switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        if (!OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr))
            OnFileNew();
        if (!m_pMainWnd)
            bResult = FALSE;
        break;
    case CCommandLineInfo::FileOpen:
        if (!OpenDocumentFile(rCmdInfo.m_strFileName))
            bResult = FALSE;
        break;
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo:
        // Print and end: the document is opened, asked to print and the program stops.
        if (OpenDocumentFile(rCmdInfo.m_strFileName) && m_pMainWnd)
            m_pMainWnd->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT);
        bResult = FALSE;
        break;
    case CCommandLineInfo::FileDDE:
        // No shell sends DDE commands here: a hidden copy waiting for them would wait forever.
        TRACE("DDE is not available; nothing to do.\n");
        bResult = FALSE;
        break;
    case CCommandLineInfo::AppUnregister:
        Unregister();
        bResult = FALSE;
        break;
    case CCommandLineInfo::FileNothing:
        break;
    }
    return bResult;
}

// Takes back what registering each document type wrote: its ProgID and, for a type that a class
// object serves, the class's key and its bus activation file.
BOOL CWinApp::Unregister()
{
    BOOL bOk = TRUE;
    for (CDocTemplate* t : m_templates) {
        if (auto* server = dynamic_cast<COleTemplateServer*>(t->m_pAttachedFactory)) {
            if (!server->RemoveRegistration())
                bOk = FALSE;
            continue;
        }
        CString progId;
        if (t->GetDocString(progId, CDocTemplate::regFileTypeId) && !progId.IsEmpty()
            && !AfxOleUnregisterServerClass(CLSID{}, progId))
            bOk = FALSE;
    }
    return bOk;
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    ResolveNames();
    if (nMaxMRU == 0)
        return;
    delete m_pRecentFileList;
    m_pRecentFileList = new CRecentFileList(0, "Recent File List", "File%d", static_cast<int>(nMaxMRU));
    m_pRecentFileList->ReadList();
}

void CWinApp::SaveStdProfileSettings()
{
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList();
}

CString CWinApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault)
{
    ResolveNames();
    std::string buffer(1024, '\0');
    for (;;) {
        const DWORD n = GetPrivateProfileStringA(lpszSection, lpszEntry, lpszDefault ? lpszDefault : "",
                                                 buffer.data(), static_cast<DWORD>(buffer.size()), m_pszProfileName);
        if (n + 1 < buffer.size() || buffer.size() >= 65536) {
            buffer.resize(n);
            return CString(buffer);
        }
        buffer.resize(buffer.size() * 4);
    }
}

BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue)
{
    ResolveNames();
    return WritePrivateProfileStringA(lpszSection, lpszEntry, lpszValue, m_pszProfileName);
}

UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault)
{
    ResolveNames();
    return GetPrivateProfileIntA(lpszSection, lpszEntry, nDefault, m_pszProfileName);
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue)
{
    CString value;
    value.Format("%d", nValue);
    return WriteProfileString(lpszSection, lpszEntry, value);
}

void CWinApp::WinHelp(DWORD_PTR dwData, UINT nCmd)
{
    ResolveNames();
    QWidget* owner = m_pMainWnd ? m_pMainWnd->GetWidget() : nullptr;
    const DWORD context = nCmd == HELP_CONTEXT ? static_cast<DWORD>(dwData) : 0;
    if (!afx::detail::ShowHelp(m_pszHelpFilePath, context, owner))
        AfxMessageBox("Unable to open the help file.", MB_OK | MB_ICONEXCLAMATION);
}

void CWinApp::OnHelp()
{
    WinHelp(0, HELP_FINDER);
}

void CWinApp::OnFileNew()
{
    if (m_templates.empty()) {
        TRACE("Error: no document templates registered with CWinApp.\n");
        return;
    }
    m_templates.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen()
{
    CString name;
    if (afx::detail::PromptForOpenName(name))
        OpenDocumentFile(name);
}

void CWinApp::OnFilePrintSetup()
{
    if (!m_impl->printer)
        m_impl->printer = std::make_unique<QPrinter>();
    QPrintDialog dialog(m_impl->printer.get(), m_pMainWnd ? m_pMainWnd->GetWidget() : nullptr);
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    // Set-up chooses the printer and prints nothing, so its button accepts the choice.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    dialog.exec();
}

void CWinApp::OnAppExit()
{
    if (m_pMainWnd)
        m_pMainWnd->SendMessage(WM_CLOSE);
    else
        AfxPostQuitMessage(0);
}

BOOL CWinApp::OnOpenRecentFile(UINT nID)
{
    const int index = static_cast<int>(nID) - static_cast<int>(ID_FILE_MRU_FILE1);
    if (!m_pRecentFileList || index < 0 || index >= m_pRecentFileList->GetCount())
        return FALSE;
    const CString path = (*m_pRecentFileList)[index];
    if (!OpenDocumentFile(path) && m_pRecentFileList) {
        m_pRecentFileList->Remove(index);
        m_pRecentFileList->WriteList();
    }
    return TRUE;
}

// The first item stands for the list: the files in its place, or itself, grayed, when there are none.
void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    std::vector<CString> names;
    for (int i = 0; m_pRecentFileList && i < m_pRecentFileList->GetCount(); ++i) {
        CString name;
        m_pRecentFileList->GetDisplayName(name, i);
        names.push_back(name);
    }
    if (auto* menuItem = dynamic_cast<afx::detail::ActionCmdUI*>(pCmdUI); menuItem && !pCmdUI->m_pOther)
        menuItem->SetRecentFiles(names);
    pCmdUI->Enable(!names.empty());
}

BOOL AfxWinInit(int argc, char** argv)
{
    static int s_argc = 0;
    CWinApp* pApp = AfxGetApp();
    if (!qApp) {
        // Read again below, without the toolkit's own arguments.
        if (pApp) {
            pApp->SetCommandLine(argc, argv);
            afx::ole::ChooseDisplayForAutomation(*pApp);
        }
        // QApplication keeps a reference to argc for its whole life.
        s_argc = argc;
        new QApplication(s_argc, argv);
        s_ownToolkit = true;
        afx::detail::DeferBarExtensionIcons();
        // A program that returns from main without AfxWinTerm leaves its windows to the end of
        // the process; by then the toolkit's own statics may be gone, so they are left alone.
        std::atexit([] { s_exiting = true; });
    }
    if (!pApp) {
        std::fputs("No application object.\n", stderr);
        return FALSE;
    }
    pApp->SetCommandLine(argc, argv);
    return TRUE;
}

void AfxWinTerm()
{
    if (CWinApp* app = AfxGetApp())
        app->ShutDown();
    if (s_ownToolkit) {
        s_ownToolkit = false;
        delete qApp;
    }
}

int AfxWinMain(int argc, char** argv)
{
    if (!AfxWinInit(argc, argv))
        return 1;
    CWinApp* pApp = AfxGetApp();
    int code = 0;
    if (pApp->InitApplication() && pApp->InitInstance())
        code = pApp->Run();
    else
        code = pApp->ExitInstance();
    AfxWinTerm();
    return code;
}
