#pragma once
// The one way the program asks the user through a standard dialog: message
// boxes and file or folder choosers. Tests install answerers instead of the
// real dialogs, so no test ever blocks on a modal window. File choosers are
// Qt's own dialogs with plain icons (CPlainIconProvider): no file's contents
// are read to draw the list. UI thread only.

#include <QMessageBox>
#include <QString>
#include <functional>
#include <map>

struct MessageBoxRequest {
    QWidget* parent = nullptr;
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    // The button Return presses; a question that destroys or replaces
    // something names its safe answer here.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // Captions replacing the standard ones of some buttons.
    std::map<QMessageBox::StandardButton, QString> buttonTexts;
    // Called with the real box just before it shows (never with an
    // answerer), for a caller that changes the box while it stands.
    std::function<void(QMessageBox&)> onOpen;
};

struct FileDialogRequest {
    enum class Kind { OpenFile, SaveFile, Folder };
    Kind kind = Kind::OpenFile;
    QWidget* parent = nullptr;
    QString caption;
    QString directory;
    QString filter;
};

class CDialogSeam {
public:
    using MessageBoxAnswerer = std::function<QMessageBox::StandardButton(const MessageBoxRequest&)>;
    // Returns the chosen path, or an empty text for Cancel.
    using FileDialogAnswerer = std::function<QString(const FileDialogRequest&)>;

    // Shows a message box (or asks the installed answerer) and returns the
    // button pressed.
    static QMessageBox::StandardButton MessageBox(const MessageBoxRequest& request);
    static QString ChooseFile(const FileDialogRequest& request);

    // An empty function restores the real dialogs.
    static void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);
    static void SetFileDialogAnswerer(FileDialogAnswerer answerer);
};
