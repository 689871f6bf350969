/*
 * Shows the modal Qt print dialogs unless an answerer is installed; each call looks at its global
 * function first and returns that answer without creating a dialog.
 */
#include "reports/ui/PrintSeam.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace {

CPrintSeam::PrintDialogAnswerer g_printDialogAnswerer;
CPrintSeam::PreviewAnswerer g_previewAnswerer;

} // namespace

bool CPrintSeam::PrintDialog(QPrinter& printer, QWidget* parent) {
    if (g_printDialogAnswerer) {
        return g_printDialogAnswerer(printer);
    }
    QPrintDialog dialog(&printer, parent);
    // The document has one page, so the range is pinned to 1..1 and the three options that choose
    // among pages are switched off.
    dialog.setMinMax(1, 1);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

bool CPrintSeam::Preview(QPrinter& printer, QWidget* parent, const PaintPages& paint) {
    if (g_previewAnswerer) {
        return g_previewAnswerer(printer, paint);
    }
    QPrintPreviewDialog dialog(&printer, parent);
    // Capturing `paint` by reference holds because exec() blocks, so the reference outlives each
    // paintRequested signal.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint](QPrinter* target) { paint(target); });
    dialog.resize(1000, 900);
    return dialog.exec() == QDialog::Accepted;
}

void CPrintSeam::SetPrintDialogAnswerer(PrintDialogAnswerer answerer) {
    g_printDialogAnswerer = std::move(answerer);
}

void CPrintSeam::SetPreviewAnswerer(PreviewAnswerer answerer) {
    g_previewAnswerer = std::move(answerer);
}
