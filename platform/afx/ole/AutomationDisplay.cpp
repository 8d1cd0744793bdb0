#include "afx/ole/AutomationDisplay.h"

#include "afx/app/CCommandLineInfo.h"
#include "afx/app/CWinApp.h"

#include <QByteArray>
#include <QtGlobal>

namespace afx::ole {

void ChooseDisplayForAutomation(CWinApp& app)
{
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    if (!info.m_bRunEmbedded && !info.m_bRunAutomated)
        return;
    // A platform chosen by the user, or a display to show on, stays as it is.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return;
    }
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
}

} // namespace afx::ole
