#pragma once

// The class library, all of it: what the program's own code includes.

#include "win/WinTypes.h"
#include "win/WinUser.h"

#include "afx/afxres.h"
#include "afx/CString.h"

#include "afx/object/CObject.h"
#include "afx/object/Position.h"
#include "afx/cmd/CCmdTarget.h"
#include "afx/cmd/CCmdUI.h"
#include "afx/cmd/MessageMap.h"

#include "afx/exceptions/CException.h"
#include "afx/exceptions/CMemoryException.h"

#include "afx/wnd/CPoint.h"
#include "afx/wnd/CRect.h"
#include "afx/wnd/CSize.h"
#include "afx/wnd/CWnd.h"
#include "afx/wnd/CDC.h"
#include "afx/wnd/CView.h"
#include "afx/wnd/CFrameWnd.h"
#include "afx/menu/CMenu.h"
#include "afx/wnd/CSplitterWnd.h"
#include "afx/wnd/CControlBar.h"
#include "afx/wnd/CToolBar.h"
#include "afx/wnd/CStatusBar.h"
#include "afx/wnd/FrameStyles.h"
#include "afx/wnd/KeyState.h"
#include "afx/wnd/Clipboard.h"

#include "afx/doc/CArchive.h"
#include "afx/doc/CCreateContext.h"
#include "afx/doc/CDocTemplate.h"
#include "afx/doc/CDocument.h"
#include "afx/doc/CFile.h"
#include "afx/doc/CFileException.h"
#include "afx/doc/CSingleDocTemplate.h"

#include "afx/app/CCommandLineInfo.h"
#include "afx/app/CRecentFileList.h"
#include "afx/app/CWinApp.h"

#include "afx/dialogs/AfxMessageBox.h"

// The controls, dialogs and automation classes of the other parts of the library.
#include "afx/controls/CCtrlView.h"
#include "afx/controls/CListCtrl.h"
#include "afx/controls/CListView.h"
#include "afx/controls/CTreeCtrl.h"
#include "afx/controls/CTreeView.h"
#include "afx/dialogs/CDialog.h"
#include "afx/dialogs/CFileDialog.h"
#include "afx/dialogs/CFolderPickerDialog.h"
#include "afx/ole/AfxOle.h"
