#pragma once

// The application: one object per program, made before the entry point runs. The entry point
// calls InitInstance and, when it succeeds, Run: the message loop with idle processing, which
// ends when the main window is destroyed (or the program asks to quit).

#include "afx/CString.h"
#include "afx/cmd/CCmdTarget.h"
#include "afx/object/Position.h"

#include <memory>
#include <vector>

class CCommandLineInfo;
class CDocTemplate;
class CDocument;
class CRecentFileList;
class CWnd;

namespace afx::detail {
class AppImpl;
}

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    // Without a name, the title is string AFX_IDS_APP_TITLE.
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitApplication();
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    virtual int Run();
    // lCount counts the calls since the last message; TRUE asks for another call.
    virtual BOOL OnIdle(LONG lCount);
    virtual BOOL PreTranslateMessage(void* pMsg);

    // Documents.
    void AddDocTemplate(CDocTemplate* pTemplate);
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
    virtual void AddToRecentFileList(LPCTSTR lpszPathName);
    void CloseAllDocuments(BOOL bEndSession);
    BOOL SaveAllModified();

    // Command line.
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);
    virtual BOOL Unregister();

    // Profile settings: PELLOMARCH.INI-style files in the Windows directory.
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    void SaveStdProfileSettings();
    CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr);
    BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);
    UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault);
    BOOL WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue);

    // Help: the program's path with the extension .HLP (installed: share\<name>\<name>.HLP).
    virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = 0x0001);

    // Services the program may ask for; this platform needs nothing done for them.
    BOOL Enable3dControls() { return TRUE; }
    BOOL Enable3dControlsStatic() { return TRUE; }

    // Standard command handlers, for the program's message map.
    void OnFileNew();
    void OnFileOpen();
    void OnFilePrintSetup();
    void OnAppExit();
    BOOL OnOpenRecentFile(UINT nID);
    void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
    void OnHelp();

    CWnd* m_pMainWnd = nullptr;
    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszExeName = nullptr;
    LPCTSTR m_pszHelpFilePath = nullptr;
    LPCTSTR m_pszProfileName = nullptr;
    LPCTSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = 5; // SW_SHOW
    CRecentFileList* m_pRecentFileList = nullptr;

    // Set by the entry point before InitInstance.
    void SetCommandLine(int argc, char** argv);
    // The entry point's last step, while the toolkit still exists: the windows, documents and
    // templates go.
    void ShutDown();
    const std::vector<CString>& GetArguments() const { return m_args; }

    DECLARE_MESSAGE_MAP()

private:
    void ResolveNames();

    std::vector<CDocTemplate*> m_templates;
    std::vector<CString> m_args; // argv[1..]
    CString m_strAppName;
    CString m_strExeName;
    CString m_strHelpFilePath;
    CString m_strProfileName;
    CString m_strCmdLine;
    std::unique_ptr<afx::detail::AppImpl> m_impl;
    friend class afx::detail::AppImpl;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
LPCTSTR AfxGetAppName();
// Ends the message loop with nExitCode once control returns to it.
void AfxPostQuitMessage(int nExitCode);

// The entry point's set-up: makes the toolkit's application object unless there is one and hands
// the command line to the one CWinApp. Nothing of the program runs yet.
BOOL AfxWinInit(int argc, char** argv);
// The entry point's last step: the windows, documents and templates end, then the toolkit if
// AfxWinInit made it. Call it before main returns when driving the program without AfxWinMain.
void AfxWinTerm();
// The entry point's work: AfxWinInit, then InitInstance and Run of the one application.
int AfxWinMain(int argc, char** argv);
