#pragma once
// The one way the program shows the print dialog and the print preview.
// Tests install answerers in place of the modal dialogs, so no test ever
// blocks on one. UI thread only.

#include <functional>

class QPrinter;
class QWidget;

class CPrintSeam {
public:
    // Returns true for Print (the printer then holds the user's choice).
    using PrintDialogAnswerer = std::function<bool(QPrinter& printer)>;
    // Draws the pages onto the printer it is given.
    using PaintPages = std::function<void(QPrinter* printer)>;
    // Returns true when the user printed from the preview.
    using PreviewAnswerer = std::function<bool(QPrinter& printer, const PaintPages& paint)>;

    // The print dialog for a one-page document.
    static bool PrintDialog(QPrinter& printer, QWidget* parent);
    // The print preview of the pages `paint` draws; its own print button
    // prints them on the printer it chooses.
    static bool Preview(QPrinter& printer, QWidget* parent, const PaintPages& paint);

    // An empty function restores the real dialogs.
    static void SetPrintDialogAnswerer(PrintDialogAnswerer answerer);
    static void SetPreviewAnswerer(PreviewAnswerer answerer);
};
