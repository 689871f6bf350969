#pragma once
// The report view's side of the hospital's worklist: the command button
// (shown only while config.ini names a worklist server), the worklist window
// with its queries off the UI thread, and what choosing an entry does: the
// current form takes the patient (as patient data from the scanner would),
// the scanner is sent the patient, and the order (study, accession number,
// requested procedure and step, referring physician) belongs to the unsaved
// case until New or Save. Every DICOM hand-over of that patient meanwhile
// carries it; Save keeps it with the case in the database. UI thread only.

#include "casestore/PatientDB.h"
#include "dicom/DicomOrder.h"
#include "dicom/ui/WorklistRunner.h"
#include "reports/ui/PatientSender.h"

#include <QObject>
#include <cstdint>
#include <optional>

class CRptFmtView;
class CWorklistDialog;
class QPushButton;
struct WorklistEntry;

class CWorklistLink : public QObject {
    Q_OBJECT
public:
    // `button` is the view's worklist command; the link sets its caption
    // and shows it whenever the view comes to the front.
    CWorklistLink(CRptFmtView& view, QPushButton* button);

    // The window, with a query started at once. Returns when it is closed.
    void Open();
    // The window while it is open (for tests), else null.
    CWorklistDialog* Dialog() const { return m_pDialog; }

    // New made an empty unsaved case: the order no longer applies.
    void CaseRenewed();
    // Save stored the unsaved case as `ultraId`: its order goes with it.
    void CaseSaved(std::int64_t ultraId);

    // The order of the unsaved case, if an entry was taken for it.
    const std::optional<DicomOrder>& Order() const { return m_order; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadTexts();
    void Refresh();
    void Take(const WorklistEntry& entry);
    // Hands the order (or none) to the receiver for the hand-overs to come.
    void SetOrder(std::optional<DicomOrder> order);

    CRptFmtView& m_view;
    QPushButton* m_pButton;
    CPatientDB m_db;
    CWorklistDialog* m_pDialog = nullptr;
    std::optional<DicomOrder> m_order;
    // Declared last: destroyed first, waiting for its threads.
    CPatientSender m_sender;
    CWorklistRunner m_runner;
};
