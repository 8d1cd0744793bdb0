#include "EventPump.h"

#include <QCoreApplication>
#include <QEvent>

namespace testing_support {

void pumpEvents()
{
    // processEvents() leaves deferred deletes to an event loop; a test looks at the result
    // outside any, so they are sent here.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

} // namespace testing_support
