// The application object and the About dialog.

#include "app/Pellomarch.h"

#include "app/MainFrm.h"
#include "app/PellomarchDoc.h"
#include "app/PellomarchView.h"

BEGIN_MESSAGE_MAP(CPellomarchApp, CWinApp)
    ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
    ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
    ON_COMMAND(ID_FILE_PRINT_SETUP, CWinApp::OnFilePrintSetup)
END_MESSAGE_MAP()

CPellomarchApp::CPellomarchApp()
{
}

CPellomarchApp::~CPellomarchApp()
{
}

CPellomarchApp theApp;

// {3F6A1C2E-5B7D-4E90-A1C3-8D2F4B6E7A15}: the document's class identifier.
static const CLSID clsid = {0x3f6a1c2e, 0x5b7d, 0x4e90, {0xa1, 0xc3, 0x8d, 0x2f, 0x4b, 0x6e, 0x7a, 0x15}};

BOOL CPellomarchApp::InitInstance()
{
    if (!AfxOleInit()) {
        AfxMessageBox(IDP_OLE_INIT_FAILED);
        return FALSE;
    }

    AfxEnableControlContainer();
    Enable3dControlsStatic();
    LoadStdProfileSettings(4);

    CSingleDocTemplate* pDocTemplate = new CSingleDocTemplate(
        IDR_MAINFRAME, RUNTIME_CLASS(CPellomarchDoc), RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CPellomarchView));
    AddDocTemplate(pDocTemplate);

    // Multiple instances: each client's request for a document starts a copy of its own.
    m_server.ConnectTemplate(clsid, pDocTemplate, TRUE);

    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);

    // Started by a client: offer the class object and wait; no window, no registry.
    if (cmdInfo.m_bRunEmbedded || cmdInfo.m_bRunAutomated) {
        COleTemplateServer::RegisterAll();
        return TRUE;
    }

    m_server.UpdateRegistry(OAT_DISPATCH_OBJECT);
    COleObjectFactory::UpdateRegistryAll();

    if (!ProcessShellCommand(cmdInfo))
        return FALSE;

    return TRUE;
}

class CAboutDlg : public CDialog {
public:
    CAboutDlg();
    ~CAboutDlg() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    DECLARE_MESSAGE_MAP()
};

CAboutDlg::CAboutDlg()
    : CDialog(IDD_ABOUTBOX, NULL)
{
}

CAboutDlg::~CAboutDlg()
{
}

void CAboutDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
}

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()

void CPellomarchApp::OnAppAbout()
{
    CAboutDlg aboutDlg;
    aboutDlg.DoModal();
}
