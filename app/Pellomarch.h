#pragma once

#include "afx/Afx.h"
#include "resource.h"

// The application: initialises OLE, registers the document template and its automation class
// object, and starts as the command line says.
class CPellomarchApp : public CWinApp {
public:
    CPellomarchApp();
    ~CPellomarchApp() override;

    BOOL InitInstance() override;

    COleTemplateServer m_server;

    afx_msg void OnAppAbout();
    DECLARE_MESSAGE_MAP()
};

extern CPellomarchApp theApp;
