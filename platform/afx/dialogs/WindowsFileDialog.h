#pragma once

// The file dialog's widget: host folders are shown, but a name typed into it may also be a Windows
// path ("C:\Tools\x.exe", "sub\x.exe", "\x.exe"), which is read through the machine's drives. It
// accepts only what its caller can take: a Windows path on the machine that fits the caller's
// buffer. Anything else is refused with a box saying why, and the dialog stays open; a typed
// wildcard becomes the list's filter.

#include <QFileDialog>

class QLineEdit;
#include <QString>

#include <cstddef>
#include <string>

namespace afx::detail {

struct FileDialogChecks {
    bool open = true;
    bool fileMustExist = false;
    bool overwritePrompt = false;
    std::size_t bufferSize = 260; // characters of the caller's buffer, NUL included
    std::string defaultExt;       // added to a name typed without an extension
};

class WindowsFileDialog : public QFileDialog {
    Q_OBJECT
public:
    WindowsFileDialog(QWidget* parent, FileDialogChecks checks);

    // The Windows path of the accepted file; empty until the dialog is accepted.
    const std::string& chosenPath() const { return m_chosen; }

    // The host path that typed text names, seen from folder; text may be a Windows or host path.
    // Empty when the text names nothing the machine can reach.
    static QString resolveTyped(const QString& text, const QString& folder);

    void accept() override;

private:
    bool applyPattern(const QString& typed, const QString& folder);
    void refuse(const QString& typed, const char* why, const char* advice);
    bool confirmOverwrite(const QString& path);
    QLineEdit* nameBox() const;

    FileDialogChecks m_checks;
    std::string m_chosen;
};

} // namespace afx::detail
