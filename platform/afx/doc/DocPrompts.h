#pragma once

// Inside the library only: the texts and dialogs of opening and saving documents.

#include "afx/CString.h"

class CDocument;

namespace afx::detail {

inline constexpr const char* kFailedToCreateDoc = "Failed to create empty document.";
inline constexpr const char* kFailedToOpenDoc = "Failed to open document.";
inline constexpr const char* kFailedToSaveDoc = "Failed to save document.";
inline constexpr const char* kAskToSave = "Save changes to %s?";

// The Save As dialog, starting from rName; TRUE with the chosen Windows path in rName.
BOOL PromptForSaveName(CDocument* pDoc, CString& rName);
// The Open dialog; TRUE with the chosen Windows path in rName.
BOOL PromptForOpenName(CString& rName);

} // namespace afx::detail
