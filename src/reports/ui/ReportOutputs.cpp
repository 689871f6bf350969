/*
 * Hands a snapshot of the form to a print job or an export command and, on success, puts the
 * snapshot's exam time back on the form, so the form holds the time that is on the output. Print,
 * preview and PDF know their result on return; Word learns it later through a signal.
 */
#include "reports/ui/ReportOutputs.h"

#include "reports/ui/PdfExportCommand.h"
#include "reports/ui/ReportForm.h"
#include "reports/ui/ReportPrintJob.h"
#include "reports/ui/WordExportCommand.h"

#include <QObject>
#include <QPointer>

namespace {

QString ExamTime(const FormSnapshot& snapshot) {
    return QString::fromStdString(snapshot.Text(snapshot.ids.examValue));
}

} // namespace

CReportOutputs::CReportOutputs(QWidget* view)
    : m_pView(view), m_pWord(new CWordExportCommand(view)) {}

void CReportOutputs::Print(CReportForm* form, const std::string& printImagePath) {
    const FormSnapshot snapshot = form->Snapshot();
    const CReportPrintJob::Outcome outcome =
        CReportPrintJob::Print(snapshot, printImagePath, m_pView);
    // A picture from the scanner is not the report.
    if (outcome == CReportPrintJob::Outcome::Printed && printImagePath.empty()) {
        form->HoldExamTime(ExamTime(snapshot));
    }
    CReportPrintJob::Tell(outcome, m_pView);
}

void CReportOutputs::Preview(CReportForm* form) {
    const FormSnapshot snapshot = form->Snapshot();
    const CReportPrintJob::Outcome outcome = CReportPrintJob::Preview(snapshot, m_pView);
    if (outcome == CReportPrintJob::Outcome::Printed) {
        form->HoldExamTime(ExamTime(snapshot));
    }
    CReportPrintJob::Tell(outcome, m_pView);
}

void CReportOutputs::Pdf(CReportForm* form) {
    const FormSnapshot snapshot = form->Snapshot();
    const auto outcome = CPdfExportCommand::Run(m_pView, snapshot);
    if (outcome && outcome->Ok()) {
        form->HoldExamTime(ExamTime(snapshot));
    }
}

void CReportOutputs::Word(CReportForm* form) {
    // Going on during an export would cut its Finished connection below, and its exam time would
    // never reach the form.
    if (m_pWord->IsRunning()) {
        return;
    }
    const FormSnapshot snapshot = form->Snapshot();
    // The command object is reused: a connection left from the previous export would put that
    // export's older time on the form.
    QObject::disconnect(m_pWord, &CWordExportCommand::Finished, nullptr, nullptr);
    // Finished may arrive after this function has returned, hence the QPointer to the form and the
    // copied time.
    QObject::connect(m_pWord, &CWordExportCommand::Finished, m_pWord,
                     [form = QPointer<CReportForm>(form), time = ExamTime(snapshot)](bool ok) {
                         if (ok && form) {
                             form->HoldExamTime(time);
                         }
                     });
    m_pWord->Run(snapshot);
}
