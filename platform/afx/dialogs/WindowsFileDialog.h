#pragma once

// The file dialog's widget: host folders are shown, but a name typed into it may also be a Windows
// path ("C:\Tools\x.exe", "sub\x.exe", "\x.exe"), which is read through the machine's drives.

#include <QFileDialog>
#include <QString>

namespace afx::detail {

class WindowsFileDialog : public QFileDialog {
    Q_OBJECT
public:
    WindowsFileDialog(QWidget* parent, bool open, bool fileMustExist, bool overwritePrompt);

    // The host path of the accepted file; empty until the dialog is accepted.
    const QString& chosenPath() const { return m_chosen; }

    // The host path that typed text names, seen from folder; text may be a Windows or host path.
    static QString resolveTyped(const QString& text, const QString& folder);

    void accept() override;

private:
    bool confirmOverwrite(const QString& path);

    bool m_open;
    bool m_fileMustExist;
    bool m_overwritePrompt;
    QString m_chosen;
};

} // namespace afx::detail
