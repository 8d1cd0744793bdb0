// An automation start: no window until a client asks; then a hidden frame around a document that
// starts modified, which goes with the window when the client lets go of it.

#include "app/Pellomarch.h"
#include "app/PellomarchDoc.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(AutomationStart, RequestMakesAHiddenModifiedDocument)
{
    char program[] = "pellomarch";
    char embedding[] = "-Embedding";
    char* args[] = {program, embedding, nullptr};
    theApp.SetCommandLine(2, args);
    ASSERT_TRUE(theApp.InitInstance());
    EXPECT_EQ(AfxGetMainWnd(), nullptr);

    CCmdTarget* object = theApp.m_server.OnCreateObject();
    auto* doc = DYNAMIC_DOWNCAST(CPellomarchDoc, object);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->IsModified());
    CWnd* frame = AfxGetMainWnd();
    ASSERT_NE(frame, nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(frame->IsWindowVisible());
    EXPECT_FALSE(frame->GetWidget()->isVisible());
    EXPECT_NE(doc->GetFirstViewPosition(), nullptr);

    object->OnFinalRelease();
    QApplication::processEvents();
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
}

} // namespace
