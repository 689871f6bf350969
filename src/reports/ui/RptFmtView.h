#pragma once
// The report view: the command panel with the template tree on the left,
// the form of the current report kind in the middle, the image strip's place
// on the right. It owns the five forms and the print receiver, whose calls
// reach it on the UI thread through CReceiverHost. UI thread only.

#include "app/Messages.h"
#include "app/ui/DialogTemplate.h"
#include "app/ui/SDIView.h"
#include "casestore/PatientDB.h"
#include "reports/ReportKind.h"

#include <QRect>
#include <QString>
#include <array>
#include <map>
#include <memory>
#include <string>

class CFmtDlgA;
class CFmtDlgIol;
class CPrintReceiver;
class CReceiverHost;
class CReportForm;
class QTreeWidget;
class QTreeWidgetItem;
struct AScanRecord;
struct IolRecord;
struct PatientInfo;

// The phrase shown in the preview box while the phrase menu points at it.
extern QString g_strPhrasePreview;

class CRptFmtView : public CSDIView {
    Q_OBJECT
public:
    static constexpr int kResourceId = 125;
    static constexpr int kPanelDialogId = 133;

    explicit CRptFmtView(QWidget* parent = nullptr);
    // Stops the receiver; it writes the scanner's address back first.
    ~CRptFmtView() override;

    // Lays out the panel, makes the forms and starts the receiver, in that
    // order.
    void OnInitialUpdate() override;
    void OnViewMessage(const CViewMessageEvent& message) override;

    // The layout class of a screen: -1 below 1025 x 769 pixels, else 0, 1
    // or 2 for 96, 120 or 144 logical dots per inch and -1 for any other.
    static int ScreenClassOf(QSize screen, int dotsPerInch);

    // Geometry of a layout class, in the view's pixels.
    static int PanelWidth(int screenClass);
    static QRect FormArea(int screenClass);
    static QRect PreviewTextBox(int screenClass);
    static QRect StripRect(int screenClass);

    CReportForm* Form(int kind) const;
    CReportForm* CurrentForm() const { return Form(m_nReportKind); }
    CFmtDlgA* FormA() const;
    CFmtDlgIol* FormIol() const;
    QTreeWidget* Tree() const;
    QTreeWidgetItem* TreeItem(int kind) const;
    const CDialogTemplate& Panel() const { return m_dlgPanel; }
    CPrintReceiver* Receiver() const { return m_pReceiver.get(); }

    // Selects the kind's tree item; the tree's handler shows the form.
    void SelectReportKind(int kind);
    // A built-in message in the language loaded last.
    QString MessageText(Msg id) const;
    // A message box with an OK button.
    void ShowMessage(const QString& text, const QString& caption = QString());

    // What the scanner sent, on the UI thread.
    void ShowPatientInfo(const PatientInfo& patient);
    void ShowAScanData(const AScanRecord& record, int eyeState, bool otherEyeCleared);
    void ShowIolData(const IolRecord& record, int eyeState, bool otherEyeCleared);
    // A print page arrived: print-image mode goes on and printing is
    // requested (WM_PRINTREPORT).
    void OnPrintPageReady(const std::string& path);

    int m_nReportKind = REPORT_SINGLE_B;
    int m_nScreenClass = 0;
    // Strip area shown: 0 the current case, 1 and 2 the holding areas.
    int m_nStripArea = 0;
    std::string m_strCaseImageDir;
    std::string m_strHold1Dir;
    std::string m_strHold2Dir;
    std::string m_strShownDir;
    bool m_bPreviewShown = false;
    // The print page received last, and whether the next print draws it.
    std::string m_strPrintImagePath;
    bool m_bPrintImage = false;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void LoadTexts();
    void BuildPanel();
    void LayoutPanel();
    void StyleTree();
    void CreateForms();
    void UpdateFolders();
    void OnTreeSelChanged(QTreeWidgetItem* current);
    void ShowKind(int kind);
    void OnViewActivated();

    CPatientDB m_db;
    CDialogTemplate m_dlgPanel;
    std::map<int, QTreeWidgetItem*> m_hItems;
    std::map<int, QString> m_strTreeCaptions;
    std::map<Msg, QString> m_strMessages;
    std::map<int, CReportForm*> m_forms;
    // The host outlives the receiver that calls it.
    std::unique_ptr<CReceiverHost> m_pHost;
    std::unique_ptr<CPrintReceiver> m_pReceiver;
};
