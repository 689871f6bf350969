#pragma once
// The report view's outputs of the form on screen: print, preview, PDF and
// Word. Each takes a snapshot of the current form when it starts; the first
// one the user actually gets (a job the printer took, a PDF or a Word file
// written) holds the unsaved case's exam time on the form, so that every
// later output and the saved case carry that same time. UI thread only;
// owned by the view.

#include <string>

class CReportForm;
class CWordExportCommand;
class QWidget;

class CReportOutputs {
public:
    explicit CReportOutputs(QWidget* view);

    // The report on the printer chosen in the print dialog, or, with a
    // path, that picture from the scanner on the default printer.
    void Print(CReportForm* form, const std::string& printImagePath);
    void Preview(CReportForm* form);
    void Pdf(CReportForm* form);
    void Word(CReportForm* form);

private:
    QWidget* m_pView;
    CWordExportCommand* m_pWord;
};
