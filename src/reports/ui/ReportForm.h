#pragma once
// The family of report forms: a white page in the middle of the report view
// that looks like the printed report and holds its values. Every form has
// the same header (logo, hospital name, title), patient block and footer;
// each kind adds what lies between (image slots, text sections, biometry
// tables). Controls are built from dialog-template tables and found by id.
// UI thread only; the form owns its controls.

#include "reports/ExamTimeClock.h"
#include "reports/FormSnapshot.h"
#include "ui/DialogTemplate.h"

#include <QRect>
#include <QWidget>
#include <span>
#include <vector>

class CBiometryGrid;
class CImageSlot;
class CLabel;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
struct IolRecord;

// What a form holds besides its patient block.
struct FormExtras {
    std::span<const DlgItem> items; // between the patient block and the footer
    std::vector<int> slotIds;       // image slots in slot order
    std::vector<int> gridIds;       // biometry tables
    bool bHiddenFields = true;      // 科别, 病历号 and the three hidden texts
    bool bIdCaptionText = true;     // the ID caption follows the language file
    int findingsId = -1;            // phrase fields, -1 for none
    int diagnosisId = -1;
};

class CReportForm : public QWidget {
    Q_OBJECT
public:
    enum class Field {
        CaseNumber,
        Inpatient,
        Ward,
        Bed,
        ID,
        Eye,
        Name,
        Age,
        Doctor,
        ExamTime,
        RecordNumber, // 病历号, a hidden field
    };

    // The dialog font of every form.
    static QFont DialogFont();
    // Paper size in the form's pixels for a layout class of the view.
    static QSize PaperSize(int screenClass);
    // The hospital of config.ini, or the placeholder of the language when it
    // names none.
    static QString HospitalName();
    // The logo picture shared by every form, printout and export, in the
    // program folder.
    static QString LogoPath();

    int Kind() const { return m_nKind; }
    const CDialogTemplate& Dlg() const { return m_dlg; }

    QLineEdit* FieldEdit(Field field) const;
    QString FieldText(Field field) const;
    void SetFieldText(Field field, const QString& text);
    QComboBox* SexList() const;
    int SexIndex() const;
    void SetSexIndex(int index);
    CLabel* HospitalLabel() const;
    CLabel* TitleLabel() const;

    int SlotCount() const { return static_cast<int>(m_slots.size()); }
    // Slot n counts from 1; an empty path clears the slot.
    void SetSlotImage(int n, const QString& path);
    QString SlotImage(int n) const;
    CImageSlot* Slot(int n) const;

    // Every slot adjustable again (New) or none (a stored case's pictures).
    void SetSlotsAdjustable(bool adjustable);

    // Findings (超声所见) and diagnosis (诊断结果); null for the kinds
    // without them.
    virtual QPlainTextEdit* FindingsEdit() const { return nullptr; }
    virtual QPlainTextEdit* DiagnosisEdit() const { return nullptr; }

    // A new case: every patient field empty except the doctor, the sex list
    // on its first item, every slot empty; the kinds with tables clear them.
    virtual void ResetForNewCase(const QString& doctor);
    // Whether anything of a case was entered or received: a patient field,
    // a sex other than the first, findings, diagnosis or a picture. The
    // doctor, the exam time and the case number alone are no case. Without
    // `withIdentity`, name, sex, age and ID do not count.
    bool HoldsCaseData(bool withIdentity = true) const;

    QRect PaperRect() const { return m_rcPaper; }
    QRect LogoRect() const { return m_rcLogo; }

    // Re-reads every caption from the language file (section "105"). The sex
    // list is refilled and keeps its selected index, the phrase menus take
    // the phrases of the language, and the patient block's rows are laid
    // out again for the captions and values of the language.
    virtual void ReloadTexts();

    // A case or document was loaded: the exam-time clock pauses.
    void SetLoadFlag() { m_clock.SetLoadFlag(); }
    // An output of the case carried this exam time: the field shows it and
    // keeps it until the form is reset for a new case.
    void HoldExamTime(const QString& examTime);
    CExamTimeClock& Clock() { return m_clock; }

    // The eye field shows the eye-side name of states 0-2 and is left alone
    // for 3; g_nEyeState becomes the state in every case.
    void SetEyeField(int eyeState);
    // The eye field alone, for an opened case: the shared eye state stays
    // the unsaved patient's.
    void ShowEyeSide(int eyeState);

    // Name, sex and age carried by IOL data.
    void TakePatientFromIol(const IolRecord& record);

    FormSnapshot Snapshot() const;

protected:
    CReportForm(int kind, QSize paper, QWidget* parent);

    // Builds the controls and runs the set-up every form shares.
    void Build(const PatientBlockIds& ids, const FormExtras& extras);
    // Adds "男" and "女" to the sex list and selects the first.
    void FillSexList();
    // An IOL table and the summary label above it (font 12 pixels).
    void SetUpIolTable(int gridId, int summaryId, int rowHeight, int columnWidth);
    void ClearIolTable(int gridId, int summaryId);
    void FillIolTable(int gridId, int summaryId, const IolRecord& record);
    // The summary line, in 12 pixels or smaller when it would not fit.
    void SetSummaryText(int summaryId, const QString& text);
    QString LanguageText(const char* key) const;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

    CDialogTemplate m_dlg;

private:
    int FieldId(Field field) const;
    void FitPatientRows();
    void RunExamTimeClock();
    void ChooseLogo();

    int m_nKind;
    PatientBlockIds m_ids{};
    bool m_bHiddenFields = true;
    bool m_bIdCaptionText = true;
    std::vector<DlgItem> m_items;
    std::vector<CImageSlot*> m_slots;
    QRect m_rcPaper;
    QRect m_rcLogo;
    CExamTimeClock m_clock;
};
