#pragma once
// The worklist window: today's scheduled examinations for this station,
// newest first (scheduled time, name, patient ID, sex, age, accession number,
// requested procedure), a filter by name or ID, Refresh, and a line that says
// what the query is doing or why it failed. It only shows and hands back:
// whoever opens it runs the queries (refreshRequested, cancelRequested) and
// feeds it. Modal; UI thread only.

#include "dicom/WorklistQuery.h"

#include <QDialog>
#include <QString>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

class CWorklistDialog : public QDialog {
    Q_OBJECT
public:
    // `today` ("YYYYMMDD") gives the ages.
    CWorklistDialog(std::string today, QWidget* parent = nullptr);

    // A query runs (progress shown, Refresh turns into Cancel) or not.
    void SetBusy(bool busy, const QString& text = {});
    // The answer of a query: the list, and the count or "none" as the text.
    void SetEntries(std::vector<WorklistEntry> entries);
    // A query that failed: the list empties and `text` says why.
    void SetFailure(const QString& text);

    // The entry taken (double-click or the button), once accepted.
    const std::optional<WorklistEntry>& Chosen() const { return m_chosen; }

    QTableWidget* Table() const { return m_pTable; }
    QLineEdit* FindEdit() const { return m_pFind; }
    QLabel* StateLabel() const { return m_pState; }
    QPushButton* RefreshButton() const { return m_pRefresh; }
    QPushButton* ChooseButton() const { return m_pChoose; }
    QProgressBar* Progress() const { return m_pProgress; }

    // The words of an outcome other than Done, with the peer and the bound.
    static QString FailureText(const WorklistResult& result, const std::string& peer, int seconds);

    // Closing while a query runs cancels it.
    void reject() override;

signals:
    void refreshRequested();
    void cancelRequested();

private:
    void ApplyFilter();
    void UpdateButtons();
    void Choose();
    // The entry shown in a row (after filtering rows keep their entry).
    int EntryOfRow(int row) const;

    std::string m_strToday;
    std::vector<WorklistEntry> m_entries;
    std::optional<WorklistEntry> m_chosen;
    bool m_bBusy = false;
    QTableWidget* m_pTable;
    QLineEdit* m_pFind;
    QLabel* m_pState;
    QProgressBar* m_pProgress;
    QPushButton* m_pRefresh;
    QPushButton* m_pChoose;
};
