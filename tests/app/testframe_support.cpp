#include "testframe_support.h"

#include "machine/MachineRoot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace testing_support {

namespace {

std::filesystem::path makeTempFolder(const char* tag)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string("pellomarch-") + tag + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

} // namespace

TempRoot::TempRoot()
    : m_folder(makeTempFolder("root") / "machine")
{
    setenv("PELLOMARCH_ROOT", m_folder.c_str(), 1);
    machine::MachineRoot::reset();
    if (!machine::MachineRoot::current())
        throw std::runtime_error("no machine root: " + machine::MachineRoot::error());
}

TempRoot::~TempRoot()
{
    machine::MachineRoot::reset();
    std::error_code ec;
    std::filesystem::remove_all(m_folder.parent_path(), ec);
}

std::filesystem::path TempRoot::startupFolder() const
{
    return m_folder / "drive_c" / "WINDOWS" / "Start Menu" / "Programs" / "StartUp";
}

BoxAnswerer::BoxAnswerer(QString button)
    : m_button(std::move(button))
    , m_timer(new QTimer)
{
    QObject::connect(m_timer, &QTimer::timeout, [this] { poll(); });
    m_timer->start(5);
}

BoxAnswerer::~BoxAnswerer()
{
    delete m_timer;
}

void BoxAnswerer::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box || !box->isVisible())
        return;
    SeenBox seen{box->text(), box->windowTitle(), {}};
    QAbstractButton* press = nullptr;
    for (QAbstractButton* b : box->buttons()) {
        seen.buttons << b->text();
        if (!press && (m_button.isEmpty() || b->text() == m_button))
            press = b;
    }
    m_seen.push_back(seen);
    if (press)
        press->click();
    else
        box->reject();
}

void pumpEvents()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

} // namespace testing_support
