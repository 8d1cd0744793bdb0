// Start-up where OLE cannot be initialised: no machine root can be opened or made.

#include "app/Pellomarch.h"
#include "machine/MachineRoot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>

extern QTemporaryDir* g_testDir;

namespace {

TEST(OleInitFailure, OneBoxThenTheStartEnds)
{
    // A root below a plain file can be neither opened nor created.
    const QString blocker = g_testDir->filePath("not-a-folder");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    setenv("PELLOMARCH_ROOT", (blocker + "/machine").toLocal8Bit().constData(), 1);
    machine::MachineRoot::reset();

    int boxes = 0;
    QString text, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        ++boxes;
        text = box->text();
        caption = box->windowTitle();
        icon = box->icon();
        ASSERT_EQ(box->buttons().size(), 1);
        box->buttons().first()->click();
    });
    timer.start(20);

    EXPECT_FALSE(theApp.InitInstance());
    timer.stop();

    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(text, "OLE initialization failed.  Make sure that the OLE libraries are the correct version.");
    EXPECT_EQ(caption, "Pellomarch");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
}

} // namespace
