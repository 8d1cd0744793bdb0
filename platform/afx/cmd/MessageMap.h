#pragma once

// Message maps: static tables that bind window messages, commands, command-update requests and
// notifications to member functions. Each map names its base class's map, so a class inherits
// the entries of its bases and its own entries take precedence.

#include "win/WinUser.h"

class CCmdTarget;
class CCmdUI;
class CMenu;
class CPoint;
class CWnd;

using AFX_PMSG = void (CCmdTarget::*)();

// Marks message handlers in class declarations; it expands to nothing.
#define afx_msg

// The handler's signature, so that the dispatcher can call it with the right arguments.
enum AfxSig : UINT {
    AfxSig_end = 0,
    AfxSig_vv,       // void ()                        commands
    AfxSig_vw,       // void (UINT)                    command ranges
    AfxSig_bw,       // BOOL (UINT)                    ON_COMMAND_EX: FALSE lets routing go on
    AfxSig_cmdui,    // void (CCmdUI*)                 command-update requests
    AfxSig_notify,   // void (NMHDR*, LRESULT*)        notifications
    AfxSig_bnotify,  // BOOL (NMHDR*, LRESULT*)        ON_NOTIFY_REFLECT_EX
    AfxSig_is,       // int (LPCREATESTRUCT)           WM_CREATE
    AfxSig_vWnd,     // void (CWnd*)                   WM_SETFOCUS, WM_KILLFOCUS
    AfxSig_vwii,     // void (UINT, int, int)          WM_SIZE
    AfxSig_vwp,      // void (UINT, POINT)             mouse buttons
    AfxSig_vWndp,    // void (CWnd*, CPoint)           WM_CONTEXTMENU
    AfxSig_vMwb,     // void (CMenu*, UINT, BOOL)      WM_INITMENUPOPUP
    AfxSig_lwl,      // LRESULT (WPARAM, LPARAM)       ON_MESSAGE
    AfxSig_vvMsg,    // void ()                        WM_DESTROY, WM_PAINT, WM_CLOSE
};

// Notification codes carried in OnCmdMsg's nCode.
inline constexpr int CN_COMMAND = 0;
inline constexpr int CN_UPDATE_COMMAND_UI = -1;
// Notifications reflected back to the control that sent them are looked up under this offset.
inline constexpr UINT WM_REFLECT_BASE = 0xBC00;

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;  // control or notification code
    UINT nID;    // first command or control identifier (0 for window messages)
    UINT nLastID;
    UINT_PTR nSig;
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// What OnCmdMsg fills in when it is only asked whether a handler exists.
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget;
    AFX_PMSG pmf;
};

// The extra data of a notification passed through OnCmdMsg.
struct AFX_NOTIFY {
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

#define DECLARE_MESSAGE_MAP()                          \
protected:                                             \
    const AFX_MSGMAP* GetMessageMap() const override;  \
                                                       \
public:                                                \
    static const AFX_MSGMAP* GetThisMessageMap();

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                          \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                     \
    {                                                                                  \
        using ThisClass [[maybe_unused]] = theClass;                                                  \
        using TheBaseClass = baseClass;                                                \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                              \
    {0, 0, 0, 0, AfxSig_end, nullptr}                                                  \
    }                                                                                  \
    ;                                                                                  \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                \
    }

// Handlers are stored under one type and called back under the type their signature names.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
template<typename F>
inline AFX_PMSG AfxMsgCast(F pfn)
{
    return reinterpret_cast<AFX_PMSG>(pfn);
}
template<typename F>
inline F AfxMsgUncast(AFX_PMSG pfn)
{
    return reinterpret_cast<F>(pfn);
}
#pragma GCC diagnostic pop

#define AFX_MSG_CAST(type, fn) AfxMsgCast(static_cast<type>(fn))

#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, static_cast<UINT>(CN_COMMAND), static_cast<UINT>(id), static_cast<UINT>(id), AfxSig_vv, \
     AFX_MSG_CAST(void (CCmdTarget::*)(), &ThisClass::memberFxn)},

#define ON_COMMAND_EX(id, memberFxn) \
    {WM_COMMAND, static_cast<UINT>(CN_COMMAND), static_cast<UINT>(id), static_cast<UINT>(id), AfxSig_bw, \
     AFX_MSG_CAST(BOOL (CCmdTarget::*)(UINT), &ThisClass::memberFxn)},

#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
    {WM_COMMAND, static_cast<UINT>(CN_COMMAND), static_cast<UINT>(id), static_cast<UINT>(idLast), AfxSig_vw, \
     AFX_MSG_CAST(void (CCmdTarget::*)(UINT), &ThisClass::memberFxn)},

#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn) \
    {WM_COMMAND, static_cast<UINT>(CN_COMMAND), static_cast<UINT>(id), static_cast<UINT>(idLast), AfxSig_bw, \
     AFX_MSG_CAST(BOOL (CCmdTarget::*)(UINT), &ThisClass::memberFxn)},

#define ON_UPDATE_COMMAND_UI(id, memberFxn) \
    {WM_COMMAND, static_cast<UINT>(CN_UPDATE_COMMAND_UI), static_cast<UINT>(id), static_cast<UINT>(id), \
     AfxSig_cmdui, AFX_MSG_CAST(void (CCmdTarget::*)(CCmdUI*), &ThisClass::memberFxn)},

#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn) \
    {WM_COMMAND, static_cast<UINT>(CN_UPDATE_COMMAND_UI), static_cast<UINT>(id), static_cast<UINT>(idLast), \
     AfxSig_cmdui, AFX_MSG_CAST(void (CCmdTarget::*)(CCmdUI*), &ThisClass::memberFxn)},

#define ON_NOTIFY(wNotifyCode, id, memberFxn) \
    {WM_NOTIFY, static_cast<UINT>(static_cast<WORD>(wNotifyCode)), static_cast<UINT>(id), static_cast<UINT>(id), \
     AfxSig_notify, AFX_MSG_CAST(void (CCmdTarget::*)(NMHDR*, LRESULT*), &ThisClass::memberFxn)},

#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn) \
    {WM_NOTIFY, static_cast<UINT>(static_cast<WORD>(wNotifyCode)), static_cast<UINT>(id), static_cast<UINT>(idLast), \
     AfxSig_notify, AFX_MSG_CAST(void (CCmdTarget::*)(NMHDR*, LRESULT*), &ThisClass::memberFxn)},

#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn) \
    {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(static_cast<WORD>(wNotifyCode)), 0, 0, AfxSig_notify, \
     AFX_MSG_CAST(void (CCmdTarget::*)(NMHDR*, LRESULT*), &ThisClass::memberFxn)},

#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn) \
    {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(static_cast<WORD>(wNotifyCode)), 0, 0, AfxSig_bnotify, \
     AFX_MSG_CAST(BOOL (CCmdTarget::*)(NMHDR*, LRESULT*), &ThisClass::memberFxn)},

#define ON_MESSAGE(message, memberFxn) \
    {static_cast<UINT>(message), 0, 0, 0, AfxSig_lwl, \
     AFX_MSG_CAST(LRESULT (CCmdTarget::*)(WPARAM, LPARAM), &ThisClass::memberFxn)},

#define ON_WM_CREATE() \
    {WM_CREATE, 0, 0, 0, AfxSig_is, AFX_MSG_CAST(int (CWnd::*)(LPCREATESTRUCT), &ThisClass::OnCreate)},
#define ON_WM_DESTROY() \
    {WM_DESTROY, 0, 0, 0, AfxSig_vvMsg, AFX_MSG_CAST(void (CWnd::*)(), &ThisClass::OnDestroy)},
#define ON_WM_CLOSE() \
    {WM_CLOSE, 0, 0, 0, AfxSig_vvMsg, AFX_MSG_CAST(void (CWnd::*)(), &ThisClass::OnClose)},
#define ON_WM_PAINT() \
    {WM_PAINT, 0, 0, 0, AfxSig_vvMsg, AFX_MSG_CAST(void (CWnd::*)(), &ThisClass::OnPaint)},
#define ON_WM_SETFOCUS() \
    {WM_SETFOCUS, 0, 0, 0, AfxSig_vWnd, AFX_MSG_CAST(void (CWnd::*)(CWnd*), &ThisClass::OnSetFocus)},
#define ON_WM_KILLFOCUS() \
    {WM_KILLFOCUS, 0, 0, 0, AfxSig_vWnd, AFX_MSG_CAST(void (CWnd::*)(CWnd*), &ThisClass::OnKillFocus)},
#define ON_WM_SIZE() \
    {WM_SIZE, 0, 0, 0, AfxSig_vwii, AFX_MSG_CAST(void (CWnd::*)(UINT, int, int), &ThisClass::OnSize)},
#define ON_WM_LBUTTONDOWN() \
    {WM_LBUTTONDOWN, 0, 0, 0, AfxSig_vwp, AFX_MSG_CAST(void (CWnd::*)(UINT, POINT), &ThisClass::OnLButtonDown)},
#define ON_WM_RBUTTONDOWN() \
    {WM_RBUTTONDOWN, 0, 0, 0, AfxSig_vwp, AFX_MSG_CAST(void (CWnd::*)(UINT, POINT), &ThisClass::OnRButtonDown)},
#define ON_WM_RBUTTONUP() \
    {WM_RBUTTONUP, 0, 0, 0, AfxSig_vwp, AFX_MSG_CAST(void (CWnd::*)(UINT, POINT), &ThisClass::OnRButtonUp)},
#define ON_WM_CONTEXTMENU() \
    {WM_CONTEXTMENU, 0, 0, 0, AfxSig_vWndp, AFX_MSG_CAST(void (CWnd::*)(CWnd*, CPoint), &ThisClass::OnContextMenu)},
#define ON_WM_INITMENUPOPUP() \
    {WM_INITMENUPOPUP, 0, 0, 0, AfxSig_vMwb, \
     AFX_MSG_CAST(void (CWnd::*)(CMenu*, UINT, BOOL), &ThisClass::OnInitMenuPopup)},
