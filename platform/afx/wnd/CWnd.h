#pragma once

// A window: a Qt widget driven through the system's messages. Creation runs PreCreateWindow, makes
// the widget and sends WM_CREATE; the message map decides what each message does. Notifications
// that a control sends to its parent are first reflected to the control's own map.

#include "afx/CString.h"
#include "afx/cmd/CCmdTarget.h"
#include "afx/wnd/CPoint.h"
#include "win/WinUser.h"

#include <vector>

class CFrameWnd;
class CCreateContext;
class CMenu;
class QWidget;

class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromHandlePermanent(HWND hWnd);

    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID, CCreateContext* pContext = nullptr);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                          const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    virtual BOOL DestroyWindow();
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual void PostNcDestroy();

    // Messages.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Delivered from the event loop later; dropped when the window is gone by then.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // The parent's part of a notification: reflects it to the control hWndChild, whose map may take it.
    static BOOL ReflectLastMsg(HWND hWndChild, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    // Family.
    CWnd* GetParent() const;
    CWnd* GetOwner() const { return m_pOwner ? m_pOwner : GetParent(); }
    void SetOwner(CWnd* pOwnerWnd) { m_pOwner = pOwnerWnd; }
    CFrameWnd* GetParentFrame() const;
    CWnd* GetTopLevelParent() const;
    CWnd* GetDlgItem(int nID) const;
    CWnd* GetDescendantWindow(int nID, BOOL bOnlyPerm = FALSE) const;
    int GetDlgCtrlID() const { return static_cast<int>(m_nID); }
    int SetDlgCtrlID(int nID);
    // The windows created with this one as parent, in creation order.
    const std::vector<CWnd*>& ChildWindows() const { return m_children; }

    // State.
    DWORD GetStyle() const { return m_dwStyle; }
    DWORD GetExStyle() const { return m_dwExStyle; }
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    void SetWindowText(LPCTSTR lpszString);
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;
    void Invalidate(BOOL bErase = TRUE);
    void UpdateWindow();
    CWnd* SetFocus();
    static CWnd* GetFocus();
    void GetClientRect(LPRECT lpRect) const;
    void GetWindowRect(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);

    // The window's menu bar: a frame's, else null. Changes to it show at once; DrawMenuBar is kept
    // for the programs that call it after changing it.
    CMenu* GetMenu() const;
    void DrawMenuBar();
    // Opens the clipboard for this window (see Clipboard.h).
    BOOL OpenClipboard();

    // A modal box owned by this window's top-level window; caption null gives the application title.
    int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = MB_OK);

    // Handlers that the message map macros refer to; the defaults do what the system would.
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnDestroy();
    void OnClose();
    void OnPaint();
    void OnSetFocus(CWnd* pOldWnd);
    void OnKillFocus(CWnd* pNewWnd);
    void OnSize(UINT nType, int cx, int cy);
    void OnLButtonDown(UINT nFlags, POINT point);
    void OnRButtonDown(UINT nFlags, POINT point);
    // Left to the default, the release asks for the context menu.
    void OnRButtonUp(UINT nFlags, POINT point);
    // pWnd is the window the user right-clicked, or the focused one for Shift+F10 and the Menu
    // key; pos is in screen coordinates, (-1, -1) from the keyboard. Unhandled, a child window
    // passes the message on to its parent.
    void OnContextMenu(CWnd* pWnd, CPoint pos);
    void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);

    // The Qt side. A subclass that draws with a particular widget makes it in CreateWidget; the
    // default is a plain widget that paints through WM_PAINT.
    QWidget* GetWidget() const { return m_pWidget; }
    static CWnd* FromWidget(const QWidget* pWidget);
    // Binds an existing widget to this object as its window (dialogs make their own).
    BOOL AttachWidget(QWidget* pWidget, CWnd* pParentWnd, UINT nID, DWORD dwStyle);

    DECLARE_MESSAGE_MAP()

protected:
    virtual QWidget* CreateWidget(const CREATESTRUCT& cs, QWidget* pParentWidget);
    // A child window was created inside this one; frames and splitters place it.
    virtual void OnChildCreated(CWnd* pChild);
    virtual void OnChildDestroyed(CWnd* pChild);
    // Where children of this window put their widgets.
    virtual QWidget* GetChildParentWidget() const { return m_pWidget; }
    LRESULT Default();

private:
    void BindWidget(QWidget* pWidget, CWnd* pParentWnd, UINT nID);
    void ReleaseWidget();

    QWidget* m_pWidget = nullptr;
    CWnd* m_pParent = nullptr;
    CWnd* m_pOwner = nullptr;
    std::vector<CWnd*> m_children;
    UINT m_nID = 0;
    DWORD m_dwStyle = 0;
    DWORD m_dwExStyle = 0;
};
