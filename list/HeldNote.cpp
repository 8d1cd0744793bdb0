// The status text of a Wine prefix that a program holds through a server this window cannot reach
// (one behind a sandbox's own /tmp): the list shows the files as last saved, and each change is
// refused with the Error box until that program ends.

#include "list/PlaceCategories.h"

#include <filesystem>

using namespace machine::startup;

CString HeldMachineNote(bool lookAgain)
{
    // Looked for once per machine shown and at each Refresh: the look reads every process's /proc.
    static std::filesystem::path s_folder;
    static CString s_note;
    StartupSet* set = ShownStartupSet();
    if (set == nullptr)
        return CString();
    if (lookAgain || set->folder() != s_folder) {
        s_folder = set->folder();
        std::optional<std::string> holder = set->unreachableHolder();
        s_note = holder ? "Shown as last saved: a running program may hold newer data, and changes wait until it ends: "
                + CString(holder->c_str())
                        : CString();
    }
    return s_note;
}
