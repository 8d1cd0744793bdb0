#include "afx/doc/CDocument.h"

#include "afx/app/CWinApp.h"
#include "afx/dialogs/AfxMessageBox.h"
#include "afx/doc/CArchive.h"
#include "afx/doc/CDocTemplate.h"
#include "afx/doc/CFile.h"
#include "afx/doc/CFileException.h"
#include "afx/doc/DocPrompts.h"
#include "afx/doc/FullPath.h"
#include "afx/wnd/CFrameWnd.h"
#include "afx/wnd/CView.h"
#include "win/FileApi.h"
#include "win/FileIo.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
    ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
    ON_COMMAND(ID_FILE_SAVE, OnFileSave)
    ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::~CDocument()
{
    for (CView* pView : m_viewList)
        pView->m_pDocument = nullptr;
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR lpszTitle)
{
    m_strTitle = lpszTitle ? lpszTitle : "";
    for (CView* pView : m_viewList) {
        if (CFrameWnd* pFrame = pView->GetParentFrame())
            pFrame->OnUpdateFrameTitle(TRUE);
    }
}

void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU)
{
    m_strPathName = AfxFullPath(lpszPathName);
    const std::string& path = m_strPathName.str();
    const size_t slash = path.find_last_of("\\/:");
    SetTitle(CString(slash == std::string::npos ? path : path.substr(slash + 1)));
    if (bAddToMRU && AfxGetApp())
        AfxGetApp()->AddToRecentFileList(m_strPathName);
}

void CDocument::AddView(CView* pView)
{
    if (!pView || std::find(m_viewList.begin(), m_viewList.end(), pView) != m_viewList.end())
        return;
    m_viewList.push_back(pView);
    pView->m_pDocument = this;
    OnChangedViewList();
}

void CDocument::RemoveView(CView* pView)
{
    auto it = std::find(m_viewList.begin(), m_viewList.end(), pView);
    if (it == m_viewList.end())
        return;
    m_viewList.erase(it);
    pView->m_pDocument = nullptr;
    OnChangedViewList();
}

// Positions are one past the index, so that null ends the walk.
POSITION CDocument::GetFirstViewPosition() const
{
    return m_viewList.empty() ? nullptr : reinterpret_cast<POSITION>(std::uintptr_t{1});
}

CView* CDocument::GetNextView(POSITION& rPosition) const
{
    const auto index = reinterpret_cast<std::uintptr_t>(rPosition) - 1;
    if (!rPosition || index >= m_viewList.size()) {
        rPosition = nullptr;
        return nullptr;
    }
    rPosition = index + 1 < m_viewList.size() ? reinterpret_cast<POSITION>(index + 2) : nullptr;
    return m_viewList[index];
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    // A copy: a view may leave the document while it is being updated.
    const std::vector<CView*> views = m_viewList;
    for (CView* pView : views) {
        if (pView != pSender && std::find(m_viewList.begin(), m_viewList.end(), pView) != m_viewList.end())
            pView->OnUpdate(pSender, lHint, pHint);
    }
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName)
{
    CFile file;
    CFileException fe;
    // Opened before anything is dropped, so a file that cannot be opened leaves the document as it was.
    if (!file.Open(lpszPathName, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
        ReportSaveLoadException(lpszPathName, FALSE);
        return FALSE;
    }
    DeleteContents();
    SetModifiedFlag(TRUE);
    try {
        CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = this;
        Serialize(ar);
        ar.Close();
        file.Close();
    } catch (CException* e) {
        e->Delete();
        file.Abort();
        DeleteContents();
        ReportSaveLoadException(lpszPathName, FALSE);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

namespace {

// A new temporary file in the folder of `path`, opened for writing; the handle or
// INVALID_HANDLE_VALUE. Opened without following a link, so nothing planted at its name is written.
HANDLE CreateTemporaryBeside(const CString& path, CString& temp)
{
    const std::string& name = path.str();
    const size_t slash = name.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string(".")
        : slash == 2 && name[1] == ':' ? name.substr(0, 3) : name.substr(0, slash);
    char buffer[MAX_PATH];
    if (!GetTempFileNameA(folder.c_str(), "doc", 0, buffer))
        return INVALID_HANDLE_VALUE;
    temp = buffer;
    HANDLE h = CreateFileA(buffer, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        DeleteFileA(buffer);
    return h;
}

// The temporary file takes the document's place: the old file's owner, group and mode, and where
// the document's name is a link, the file it names.
BOOL PutInPlace(const CString& temp, LPCTSTR lpszPathName)
{
    if (ReplaceFileA(lpszPathName, temp, nullptr, REPLACEFILE_WRITE_THROUGH, nullptr, nullptr))
        return TRUE;
    return GetLastError() == ERROR_FILE_NOT_FOUND
        && MoveFileExA(temp, lpszPathName, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

} // namespace

// Written to a new file beside the target and put in its place, so a failed save leaves the old file.
BOOL CDocument::OnSaveDocument(LPCTSTR lpszPathName)
{
    CString temp;
    HANDLE h = CreateTemporaryBeside(lpszPathName, temp);
    if (h == INVALID_HANDLE_VALUE) {
        ReportSaveLoadException(lpszPathName, TRUE);
        return FALSE;
    }
    CFile file(h, temp);
    try {
        CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = this;
        Serialize(ar);
        ar.Close();
        file.Flush();
        file.Close();
    } catch (CException* e) {
        e->Delete();
        file.Abort();
        DeleteFileA(temp);
        ReportSaveLoadException(lpszPathName, TRUE);
        return FALSE;
    }
    if (!PutInPlace(temp, lpszPathName)) {
        DeleteFileA(temp);
        ReportSaveLoadException(lpszPathName, TRUE);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::ReportSaveLoadException(LPCTSTR, BOOL bSaving)
{
    AfxMessageBox(bSaving ? afx::detail::kFailedToSaveDoc : afx::detail::kFailedToOpenDoc, MB_ICONEXCLAMATION);
}

void CDocument::OnCloseDocument()
{
    const BOOL bAutoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE; // the frames' views leaving must not delete us halfway
    std::vector<CFrameWnd*> frames;
    for (CView* pView : m_viewList) {
        CFrameWnd* pFrame = pView->GetParentFrame();
        if (pFrame && std::find(frames.begin(), frames.end(), pFrame) == frames.end())
            frames.push_back(pFrame);
    }
    for (CFrameWnd* pFrame : frames) {
        PreCloseFrame(pFrame);
        pFrame->DestroyWindow();
    }
    m_bAutoDelete = bAutoDelete;
    DeleteContents();
    if (m_bAutoDelete)
        delete this;
}

void CDocument::DeleteContents() {}

BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;
    CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
    CString prompt;
    prompt.Format(afx::detail::kAskToSave, static_cast<LPCTSTR>(name));
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDYES: return DoFileSave();
    case IDNO: return TRUE;
    default: return FALSE;
    }
}

BOOL CDocument::CanCloseFrame(CFrameWnd*)
{
    return SaveModified();
}

void CDocument::PreCloseFrame(CFrameWnd*) {}

void CDocument::OnChangedViewList()
{
    if (m_viewList.empty() && m_bAutoDelete)
        OnCloseDocument();
}

BOOL CDocument::DoSave(LPCTSTR lpszPathName, BOOL bReplace)
{
    CString newName = lpszPathName ? lpszPathName : "";
    if (newName.IsEmpty()) {
        newName = m_strPathName;
        if (newName.IsEmpty())
            newName = m_strTitle;
        if (!afx::detail::PromptForSaveName(this, newName))
            return FALSE;
    }
    if (!OnSaveDocument(newName))
        return FALSE;
    if (bReplace)
        SetPathName(newName);
    return TRUE;
}

BOOL CDocument::DoFileSave()
{
    return DoSave(m_strPathName.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strPathName));
}

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDocument::OnFinalRelease()
{
    OnCloseDocument();
}

void CDocument::OnFileClose()
{
    if (SaveModified())
        OnCloseDocument();
}

void CDocument::OnFileSave()
{
    DoFileSave();
}

void CDocument::OnFileSaveAs()
{
    DoSave(nullptr);
}
