#pragma once

// What the tests of the panes share: a machine root of their own, a pump for the event loop, and
// a hand that answers the modal boxes the code under test opens.

#include "TestFolder.h"

#include <QString>
#include <QStringList>

class QTimer;

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// A fresh machine root in a unique temporary folder, made current through PELLOMARCH_ROOT and
// removed again at the end.
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }
    std::filesystem::path startupFolder() const;
    std::filesystem::path systemReg() const { return m_folder / "system.reg"; }

private:
    std::filesystem::path m_folder;
};

struct SeenBox {
    QString text;
    QString caption;
    QStringList buttons;
};

// Watches for application-modal boxes while it lives; each one is recorded and ended by pressing
// its button with the given text ("OK", "&Yes", ...; the first button when the text is empty).
class BoxAnswerer {
public:
    explicit BoxAnswerer(QString button = QString());
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    const std::vector<SeenBox>& seen() const { return m_seen; }

private:
    void poll();

    QString m_button;
    std::vector<SeenBox> m_seen;
    QTimer* m_timer;
};

// Runs the event loop until nothing is pending (posted events, deferred deletes, timers at 0).
void pumpEvents();

} // namespace testing_support
