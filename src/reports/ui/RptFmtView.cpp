#include "reports/ui/RptFmtView.h"

#include "app/IniFile.h"
#include "app/QuarnApp.h"
#include "app/ui/DialogSeam.h"
#include "app/ui/Label.h"
#include "app/ui/MainFrame.h"
#include "app/ui/ViewMessages.h"
#include "casestore/CaseFolders.h"
#include "devicelink/BiometryRecord.h"
#include "devicelink/DeviceMessage.h"
#include "devicelink/PrintReceiver.h"
#include "reports/ui/FmtDlg1.h"
#include "reports/ui/FmtDlg2.h"
#include "reports/ui/FmtDlgA.h"
#include "reports/ui/FmtDlgFilm4.h"
#include "reports/ui/FmtDlgIol.h"
#include "reports/ui/ImageSlot.h"
#include "reports/ui/ReceiverHost.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTreeWidget>

QString g_strPhrasePreview;

namespace {

const QColor kPanelColour(10, 124, 194);
const QColor kViewColour(240, 240, 240);
constexpr int kGroupFontHeight = 18;
constexpr int kTreeFontHeight = 16;
constexpr int kTreeItemHeight = 40;
constexpr int kPanelBottom = 1024;

// Template 133. The panel is laid out in pixels at creation (LayoutPanel);
// the dialog units here only place the two hidden buttons the layout leaves
// alone.
constexpr DlgItem kPanel[] = {
    {1020, DlgKind::Custom, "报告模板", 3, 8, 80, 150},
    {1018, DlgKind::Tree, "", 8, 24, 70, 130},
    {1037, DlgKind::Custom, "报告", 3, 165, 80, 230},
    {1032, DlgKind::Button, "新    建", 5, 175, 76, 18, DLG_DISABLED},
    {1033, DlgKind::Button, "换部位", 5, 195, 76, 16, DLG_HIDDEN | DLG_DISABLED},
    {1034, DlgKind::Button, "保    存", 5, 195, 76, 16, DLG_DISABLED},
    {1239, DlgKind::Button, "保存报告", 5, 215, 76, 16, DLG_DISABLED},
    {1240, DlgKind::Button, "保存数据", 5, 235, 76, 16, DLG_DISABLED},
    {1030, DlgKind::Button, "打  印", 5, 255, 76, 16, DLG_DISABLED},
    {1031, DlgKind::Button, "打印预览", 5, 275, 76, 16, DLG_DISABLED},
    {1035, DlgKind::Button, "导入图片", 5, 295, 76, 16, DLG_DISABLED},
    {1036, DlgKind::Button, "导出图片", 5, 315, 76, 16, DLG_DISABLED},
    {1038, DlgKind::Button, "保存信息至其他模板", 5, 335, 76, 16, DLG_HIDDEN | DLG_DISABLED},
    {1039, DlgKind::Button, "传输病人信息", 5, 335, 76, 16, DLG_DISABLED},
    {1021, DlgKind::Custom, "图象选择", 3, 140, 80, 84, DLG_HIDDEN},
    {1022, DlgKind::Edit, "", 5, 156, 45, 10, DLG_HIDDEN},
    {1026, DlgKind::Button, "图象1", 52, 156, 28, 10, DLG_HIDDEN | DLG_DISABLED},
    {1023, DlgKind::Edit, "", 5, 169, 45, 10, DLG_HIDDEN},
    {1027, DlgKind::Button, "图象2", 52, 169, 28, 10, DLG_HIDDEN | DLG_DISABLED},
    {1024, DlgKind::Edit, "", 5, 182, 45, 10, DLG_HIDDEN},
    {1028, DlgKind::Button, "图象3", 52, 182, 28, 10, DLG_HIDDEN | DLG_DISABLED},
    {1025, DlgKind::Edit, "", 5, 195, 45, 10, DLG_HIDDEN},
    {1029, DlgKind::Button, "图象4", 52, 195, 28, 10, DLG_HIDDEN | DLG_DISABLED},
    {1237, DlgKind::Custom, "报告选择", 3, 234, 80, 32, DLG_HIDDEN},
    {1017, DlgKind::Edit, "", 5, 245, 45, 10, DLG_HIDDEN},
    {1238, DlgKind::Button, "报告1", 52, 245, 28, 10, DLG_HIDDEN | DLG_DISABLED},
};

constexpr int kGroups[] = {1020, 1037, 1021, 1237};
// Command buttons from top to bottom.
constexpr int kCommandButtons[] = {1032, 1034, 1239, 1240, 1030, 1031, 1035, 1036, 1039};

// Language section "102": key and the controls that show it.
struct PanelText {
    const char* key;
    int id;
};
constexpr PanelText kPanelTexts[] = {
    {"1", 1020},  {"2", 1021},  {"3", 1030},  {"4", 1031},  {"5", 1237},  {"50", 1238},
    {"50", 1037}, {"6", 1239},  {"7", 1240},  {"80", 1032}, {"82", 1034}, {"83", 1035},
    {"84", 1036}, {"86", 1039}, {"20", 1026}, {"21", 1027}, {"22", 1028}, {"23", 1029},
};

// The view's built-in messages, loaded with the panel texts.
constexpr Msg kViewMessages[] = {
    Msg::CaseNotSaved, Msg::SaveOnlyCurrentCase, Msg::ImportDone,         Msg::ImportNoPictures,
    Msg::ExportDone,   Msg::ImportFolderPrompt,  Msg::ExportFolderPrompt, Msg::SaveDone,
    Msg::PrintDone,    Msg::CreateNewCase,
};

const char* const kPanelStyle =
    "QPushButton { background: #ffffff; color: #0a4f7d; border: 1px solid #cfe3f2;"
    " border-radius: 6px; padding: 0 8px; }"
    "QPushButton:hover { background: #eaf4fb; }"
    "QPushButton:pressed { background: #cfe6f6; }"
    "QPushButton:disabled { background: #4b9fd3; color: #c9e2f3; border: 1px solid #5aa9da; }"
    "QTreeWidget { background: #ffffff; color: #17324a; border: none; border-radius: 4px;"
    " outline: 0; }"
    "QTreeWidget::item { padding-left: 10px; border-bottom: 1px solid #e4ebf1; }"
    "QTreeWidget::item:selected { background: #d6eaf8; color: #0a4f7d; }"
    "QTreeWidget::item:hover { background: #eef6fc; }";

QString ReadPanelText(const CIniFile& lang, const char* key) {
    return QString::fromStdString(lang.ReadString("102", key, ""));
}

} // namespace

CRptFmtView::CRptFmtView(QWidget* parent) : CSDIView(parent) {
    setObjectName(QStringLiteral("reportView"));
    BuildPanel();
}

CRptFmtView::~CRptFmtView() {
    if (m_pHost) {
        m_pHost->Disable();
    }
    if (m_pReceiver) {
        m_pReceiver->StopServer();
    }
}

int CRptFmtView::ScreenClassOf(QSize screen, int dotsPerInch) {
    if (screen.width() < 1025 || screen.height() < 769) {
        return -1;
    }
    switch (dotsPerInch) {
    case 96:
        return 0;
    case 120:
        return 1;
    case 144:
        return 2;
    default:
        return -1;
    }
}

int CRptFmtView::PanelWidth(int screenClass) {
    return screenClass == -1 ? 160 : 290;
}

QRect CRptFmtView::FormArea(int screenClass) {
    switch (screenClass) {
    case 0:
        return QRect(QPoint(315, 0), QPoint(950 - 1, 1024 - 1));
    case 1:
        return QRect(QPoint(315, 0), QPoint(1105 - 1, 1024 - 1));
    case 2:
        return QRect(QPoint(315, 0), QPoint(1200 - 1, 1040 - 1));
    default:
        return QRect(QPoint(160, 0), QPoint(780 - 1, 1024 - 1));
    }
}

QRect CRptFmtView::PreviewTextBox(int screenClass) {
    switch (screenClass) {
    case 0:
        return QRect(QPoint(962, 40), QPoint(1144 - 1, 600 - 1));
    case 1:
        return QRect(QPoint(1145, 40), QPoint(1375 - 1, 600 - 1));
    case 2:
        return QRect(QPoint(1240, 40), QPoint(1470 - 1, 600 - 1));
    default:
        return QRect(QPoint(792, 40), QPoint(974 - 1, 600 - 1));
    }
}

QRect CRptFmtView::StripRect(int screenClass) {
    const int width = screenClass == -1 ? 242 : screenClass == 0 ? 280 : 425;
    // The strip stands where the preview box (the text box grown by 5)
    // starts.
    return QRect(PreviewTextBox(screenClass).left() - 5, 0, width, 768);
}

void CRptFmtView::OnInitialUpdate() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    m_nScreenClass =
        screen ? ScreenClassOf(screen->size(), qRound(screen->logicalDotsPerInchX())) : -1;

    LoadTexts();
    LayoutPanel();
    QTreeWidget* tree = Tree();
    for (int kind : kTreeKindOrder) {
        auto* item = new QTreeWidgetItem(tree, QStringList(m_strTreeCaptions[kind]));
        m_hItems[kind] = item;
    }

    UpdateFolders();
    m_strShownDir = m_strCaseImageDir;

    CreateForms();
    connect(tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { OnTreeSelChanged(current); });
    SelectReportKind(REPORT_SINGLE_B);
    m_nReportKind = REPORT_SINGLE_B;
    StyleTree();

    const QString current = QString::fromStdString(g_strCurrentCase);
    for (const auto& [kind, form] : m_forms) {
        form->FieldEdit(CReportForm::Field::CaseNumber)->setEnabled(false);
        form->SetFieldText(CReportForm::Field::CaseNumber, current);
    }

    m_pHost = std::make_unique<CReceiverHost>(*this);
    m_pReceiver = std::make_unique<CPrintReceiver>(*m_pHost);
    m_pReceiver->InitWinsock();
    m_pReceiver->StartServer();
}

void CRptFmtView::LoadTexts() {
    CIniFile lang(theApp.m_strLangFile);
    for (int kind : kTreeKindOrder) {
        m_strTreeCaptions[kind] = ReadPanelText(lang, TreeCaptionKey(kind));
    }
    for (Msg id : kViewMessages) {
        m_strMessages[id] = QString::fromStdString(BuiltInText(id));
    }
    for (const PanelText& text : kPanelTexts) {
        QString caption = ReadPanelText(lang, text.key);
        if (auto* label = m_dlgPanel.ItemAs<CLabel>(text.id)) {
            label->SetText(caption);
        } else {
            m_dlgPanel.SetItemText(text.id, caption);
        }
    }
}

void CRptFmtView::BuildPanel() {
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(15);
    m_dlgPanel.Build(this, kPanel, font, [](const DlgItem& item, QWidget* parent) -> QWidget* {
        auto* group = new CLabel(parent, Qt::AlignLeft | Qt::AlignTop);
        group->SetText(QString::fromUtf8(item.caption));
        group->SetOpaque(false);
        group->SetTextColor(Qt::white);
        group->SetBkColor(kPanelColour);
        return group;
    });
    for (int id : kGroups) {
        auto* group = m_dlgPanel.ItemAs<CLabel>(id);
        group->SetFontHeight(kGroupFontHeight);
        // Only the caption takes clicks; what lies in the group stays usable.
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
        group->lower();
    }
    for (int id : kCommandButtons) {
        m_dlgPanel.Item(id)->setCursor(Qt::PointingHandCursor);
    }
    setStyleSheet(QString::fromUtf8(kPanelStyle));
}

void CRptFmtView::LayoutPanel() {
    const int w = PanelWidth(m_nScreenClass);
    auto place = [&](int id, int x, int y, int cx, int cy) {
        m_dlgPanel.Item(id)->setGeometry(x, y, cx, cy);
    };
    place(1020, 5, 15, w - 15, 290);
    place(1018, 15, 45, w - 35, 245);
    place(1037, 5, 315, w - 15, 440);
    place(1021, 5, 270, w - 15, 160);
    for (int i = 0; i < 4; ++i) {
        place(1022 + i, 10, 300 + 25 * i, w - 80, 20);
        place(1026 + i, w - 68, 300 + 25 * i, 53, 20);
    }
    place(1237, 5, 450, w - 15, 60);
    place(1017, 10, 470, w - 80, 20);
    place(1238, w - 68, 470, 53, 20);

    int x = 0;
    int width = 0;
    int top = 0;
    int firstHeight = 0;
    int height = 0;
    int step = 0;
    int second = 0;
    if (m_nScreenClass == -1) {
        x = 8;
        width = w - 23;
        top = 335;
        firstHeight = 35;
        height = 30;
        second = 376;
        step = 36;
    } else {
        const int a = m_nScreenClass == 2 ? 200 : 80;
        width = (w - 15 + a) / 2;
        x = 5 + (w - 15 - width) / 2;
        top = 345;
        firstHeight = 40;
        height = 35;
        second = 394;
        step = 44;
    }
    place(kCommandButtons[0], x, top, width, firstHeight);
    for (size_t i = 1; i < std::size(kCommandButtons); ++i) {
        place(kCommandButtons[i], x, second + step * static_cast<int>(i - 1), width, height);
    }
}

void CRptFmtView::StyleTree() {
    QTreeWidget* tree = Tree();
    QFont font;
    font.setPixelSize(kTreeFontHeight);
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    tree->setFont(font);
    tree->setRootIsDecorated(false);
    tree->setIndentation(0);
    tree->setUniformRowHeights(true);
    for (const auto& [kind, item] : m_hItems) {
        item->setSizeHint(0, QSize(0, kTreeItemHeight));
    }
}

void CRptFmtView::CreateForms() {
    const QSize paper = CReportForm::PaperSize(m_nScreenClass);
    m_forms[REPORT_SINGLE_B] = new CFmtDlg1(paper, this);
    m_forms[REPORT_DOUBLE_B] = new CFmtDlg2(paper, this);
    m_forms[REPORT_ALL_IMAGES] = new CFmtDlgFilm4(paper, this);
    m_forms[REPORT_A_TYPE] = new CFmtDlgA(paper, this);
    m_forms[REPORT_IOL] = new CFmtDlgIol(paper, this);
    for (const auto& [kind, form] : m_forms) {
        form->setGeometry(FormArea(m_nScreenClass));
        form->ReloadTexts();
        form->hide();
    }
}

void CRptFmtView::UpdateFolders() {
    CaseFolderPaths paths = PrepareCaseFolders(m_db);
    m_strCaseImageDir = paths.strCaseImageDir;
    m_strHold1Dir = paths.strHold1Dir;
    m_strHold2Dir = paths.strHold2Dir;
    if (m_nStripArea == 0) {
        m_strShownDir = m_strCaseImageDir;
    }
}

CReportForm* CRptFmtView::Form(int kind) const {
    auto it = m_forms.find(kind);
    return it == m_forms.end() ? nullptr : it->second;
}

CFmtDlgA* CRptFmtView::FormA() const {
    return static_cast<CFmtDlgA*>(Form(REPORT_A_TYPE));
}

CFmtDlgIol* CRptFmtView::FormIol() const {
    return static_cast<CFmtDlgIol*>(Form(REPORT_IOL));
}

QTreeWidget* CRptFmtView::Tree() const {
    return m_dlgPanel.ItemAs<QTreeWidget>(1018);
}

QTreeWidgetItem* CRptFmtView::TreeItem(int kind) const {
    auto it = m_hItems.find(kind);
    return it == m_hItems.end() ? nullptr : it->second;
}

QString CRptFmtView::MessageText(Msg id) const {
    auto it = m_strMessages.find(id);
    return it == m_strMessages.end() ? QString() : it->second;
}

void CRptFmtView::SelectReportKind(int kind) {
    if (QTreeWidgetItem* item = TreeItem(kind)) {
        Tree()->setCurrentItem(item);
    }
}

void CRptFmtView::OnTreeSelChanged(QTreeWidgetItem* current) {
    if (!current) {
        return;
    }
    const QString text = current->text(0);
    for (int kind : kCaptionMatchOrder) {
        if (text == m_strTreeCaptions[kind]) {
            ShowKind(kind);
            return;
        }
    }
}

void CRptFmtView::ShowKind(int kind) {
    m_nReportKind = kind;
    for (const auto& [formKind, form] : m_forms) {
        form->setVisible(formKind == kind);
    }
}

void CRptFmtView::OnViewMessage(const CViewMessageEvent& message) {
    switch (message.Message()) {
    case WM_VIEWACTIVATED:
        OnViewActivated();
        break;
    case WM_PHRASEPREVIEW:
        m_bPreviewShown = message.WParam() != 0;
        update(PreviewTextBox(m_nScreenClass).adjusted(-6, -6, 6, 6));
        break;
    case WM_RELOADIMAGES:
        if (CReportForm* form = CurrentForm()) {
            for (int n = 1; n <= form->SlotCount(); ++n) {
                form->Slot(n)->update();
            }
        }
        break;
    default:
        break;
    }
}

void CRptFmtView::OnViewActivated() {
    LoadTexts();
    for (const auto& [kind, item] : m_hItems) {
        item->setText(0, m_strTreeCaptions[kind]);
    }
    if (CMainFrame* frame = CMainFrame::Instance()) {
        frame->m_bOpenCasePending = 0;
    }
    SelectReportKind(m_nReportKind);
    for (const auto& [kind, form] : m_forms) {
        form->ReloadTexts();
    }
    UpdateFolders();

    // A form that showed the unsaved case keeps showing it, even when the
    // next number went down because cases were deleted meanwhile.
    bool ok = false;
    const long long next = QString::fromStdString(g_strCurrentCase).toLongLong(&ok);
    if (!ok) {
        return;
    }
    for (const auto& [kind, form] : m_forms) {
        bool shownOk = false;
        long long shown = form->FieldText(CReportForm::Field::CaseNumber).toLongLong(&shownOk);
        if (shownOk && shown >= next) {
            form->SetFieldText(CReportForm::Field::CaseNumber,
                               QString::fromStdString(g_strCurrentCase));
        }
    }
}

void CRptFmtView::ShowMessage(const QString& text, const QString& caption) {
    MessageBoxRequest request;
    request.parent = this;
    request.text = text;
    request.caption = caption;
    request.buttons = QMessageBox::Ok;
    CDialogSeam::MessageBox(request);
}

void CRptFmtView::ShowPatientInfo(const PatientInfo& patient) {
    CReportForm* form = CurrentForm();
    if (!form) {
        return;
    }
    if (form->FieldText(CReportForm::Field::CaseNumber) !=
        QString::fromStdString(g_strCurrentCase)) {
        ShowMessage(MessageText(Msg::CreateNewCase));
        return;
    }
    form->SetFieldText(CReportForm::Field::Name, QString::fromStdString(patient.strName));
    form->SetSexIndex(patient.strSex == "0" ? 0 : 1);
    form->SetFieldText(CReportForm::Field::Age, QString::fromStdString(patient.strAge));
    form->SetFieldText(CReportForm::Field::ID, QString::fromStdString(patient.strID));
}

void CRptFmtView::ShowAScanData(const AScanRecord& record, int eyeState, bool otherEyeCleared) {
    CFmtDlgA* form = FormA();
    const int eye = record.nEye == EYE_RIGHT ? 1 : 0;
    form->FillAScanTable(eye, record);
    if (otherEyeCleared) {
        form->ClearAScanTable(1 - eye);
        form->ClearEyeType(1 - eye);
        form->ClearIolTable(1 - eye);
    }
    form->SetEyeField(eyeState);
}

void CRptFmtView::ShowIolData(const IolRecord& record, int eyeState, bool otherEyeCleared) {
    CFmtDlgA* formA = FormA();
    CFmtDlgIol* formIol = FormIol();
    const int eye = record.nEye == EYE_RIGHT ? 1 : 0;
    formA->FillIolTable(eye, record, false);
    formIol->FillIolTable(eye, record, true);
    if (otherEyeCleared) {
        formA->ClearIolTable(1 - eye);
        formA->ClearAScanTable(1 - eye);
        formA->ClearEyeType(1 - eye);
        formIol->ClearIolTable(1 - eye);
    }
    formA->SetEyeField(eyeState);
    formIol->SetEyeField(eyeState);
}

void CRptFmtView::OnPrintPageReady(const std::string& path) {
    m_strPrintImagePath = path;
    m_bPrintImage = true;
    PostViewMessage(this, WM_PRINTREPORT);
}

void CRptFmtView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = PanelWidth(m_nScreenClass);
    painter.fillRect(rect(), kViewColour);
    painter.fillRect(QRect(0, 0, w, kPanelBottom), kPanelColour);

    // The group frames under their captions. The narrow panel of class -1
    // puts the first control of a group right under its caption, with no
    // room for a frame line between.
    if (m_nScreenClass != -1) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
        painter.setBrush(Qt::NoBrush);
        for (int id : kGroups) {
            QWidget* group = m_dlgPanel.Item(id);
            if (group && group->isVisible()) {
                QRectF frame = QRectF(group->geometry()).adjusted(0.5, 26.5, -0.5, -0.5);
                painter.drawRoundedRect(frame, 6, 6);
            }
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
    }

    if (m_bPreviewShown) {
        const QRect box = PreviewTextBox(m_nScreenClass);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(box.adjusted(-5, -5, 5, 5), 10, 10);
        QFont font(QStringLiteral("Microsoft YaHei"));
        font.setPointSize(12);
        painter.setFont(font);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, g_strPhrasePreview);
    }
}
