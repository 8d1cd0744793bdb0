#pragma once

// The commands the program list offers beyond Add and Remove, put into the frame's menus and keys
// while the program runs, since the resource's menu and accelerators are the three categories'
// window as it was: Disable and Enable after Remove in the File menu (Ctrl+D, Ctrl+E), Refresh at
// the end of the View menu (F5). Undo keeps the Edit menu's item and Ctrl+Z.

#include "afx/Afx.h"

// Once for a frame: a frame whose menu holds Disable already is left as it is.
void AddPlaceCommands(CFrameWnd* pFrame);

// The popup of the list's context menu in `menu`, loaded from the resource.
CMenu* LoadListContextMenu(CMenu& menu);
