/*
 * Turns a table of DlgItem rows into live Qt widgets. Build takes the rows in order: Create makes
 * the widget for the row's kind, MapDialogRect turns its dialog units into pixels through
 * BaseUnits, and the style bits set its state. Widgets with an id go into m_items, which ItemText
 * and SetItemText search through Item before trying the Qt classes in turn, so they find nothing
 * until Build has run.
 */
#include "ui/DialogTemplate.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>

QSize CDialogTemplate::BaseUnits(const QFont& font) {
    QFontMetrics fm(font);
    // The average width of the 52 Latin letters, rounded as the dialog
    // manager rounds it.
    int width = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Letters adding up to 390 pixels give 390 / 26 = 15 and (15 + 1) / 2 = 8, the average of 7.5
    // rounded up.
    return QSize((width / 26 + 1) / 2, fm.height());
}

// The added 2 and 4 are half the divisors, so sizes round to the nearest pixel. With base units of
// 7 by 15, a width of 50 gives (350 + 2) / 4 = 88 and a height of 14 gives (210 + 4) / 8 = 26.
// Position and size round separately, so a right edge can differ by a pixel from the mapped sum.
QRect CDialogTemplate::MapDialogRect(const QFont& font, const QRect& units) {
    QSize base = BaseUnits(font);
    auto mx = [&](int v) { return (v * base.width() + 2) / 4; };
    auto my = [&](int v) { return (v * base.height() + 4) / 8; };
    return QRect(mx(units.x()), my(units.y()), mx(units.width()), my(units.height()));
}

namespace {

Qt::Alignment TextAlignment(unsigned style) {
    if (style & DLG_CENTER) {
        return Qt::AlignCenter;
    }
    if (style & DLG_RIGHT) {
        return Qt::AlignRight | Qt::AlignVCenter;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

QWidget* Create(const DlgItem& item, QWidget* parent, const CDialogTemplate::Factory& factory) {
    const QString caption = QString::fromUtf8(item.caption ? item.caption : "");
    switch (item.kind) {
    case DlgKind::Static: {
        auto* label = new QLabel(caption, parent);
        // Without a style bit the text starts at the top left; TextAlignment would centre it
        // vertically.
        label->setAlignment((item.style & (DLG_CENTER | DLG_RIGHT)) ? TextAlignment(item.style)
                                                                    : Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        return label;
    }
    case DlgKind::Edit: {
        auto* edit = new QLineEdit(caption, parent);
        edit->setAlignment(TextAlignment(item.style));
        if (item.style & DLG_NUMBER) {
            // The edit is the validator's parent and deletes it; an empty field passes the pattern
            // too.
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9]*")), edit));
        }
        edit->setReadOnly(item.style & DLG_READONLY);
        return edit;
    }
    case DlgKind::MultiEdit: {
        auto* edit = new QPlainTextEdit(caption, parent);
        edit->setReadOnly(item.style & DLG_READONLY);
        return edit;
    }
    case DlgKind::DropList: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(false);
        return combo;
    }
    case DlgKind::Button: {
        auto* button = new QPushButton(caption, parent);
        button->setDefault(item.style & DLG_DEFAULT);
        // With auto-default on, a push button in a dialog takes over Return when it gets the
        // focus, in place of the DLG_DEFAULT one.
        button->setAutoDefault(false);
        return button;
    }
    case DlgKind::Check:
        return new QCheckBox(caption, parent);
    case DlgKind::Radio:
        return new QRadioButton(caption, parent);
    case DlgKind::Group:
        return new QGroupBox(caption, parent);
    case DlgKind::Frame: {
        auto* frame = new QFrame(parent);
        frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        return frame;
    }
    case DlgKind::Tree: {
        auto* tree = new QTreeWidget(parent);
        tree->setHeaderHidden(true);
        return tree;
    }
    case DlgKind::Custom:
        return factory ? factory(item, parent) : nullptr;
    }
    return nullptr;
}

} // namespace

void CDialogTemplate::Build(QWidget* host, std::span<const DlgItem> items, const QFont& font,
                            const Factory& factory) {
    host->setFont(font);
    for (const DlgItem& item : items) {
        QWidget* w = Create(item, host, factory);
        // A Custom row without a factory ends here, and Item then returns null for its id.
        if (!w) {
            continue;
        }
        w->setFont(font);
        w->setGeometry(MapDialogRect(font, QRect(item.x, item.y, item.cx, item.cy)));
        w->setEnabled(!(item.style & DLG_DISABLED));
        w->setVisible(!(item.style & DLG_HIDDEN));
        // A group box is a sibling of the controls it surrounds; if created after them it would
        // cover them and take their clicks.
        if (item.kind == DlgKind::Group) {
            w->lower();
        }
        if (item.id != -1) {
            w->setObjectName(QStringLiteral("dlg%1").arg(item.id));
            // A repeated id replaces the earlier entry: that widget stays on the host, but Item no
            // longer finds it.
            m_items.insert(item.id, w);
        }
    }
}

// An unknown id gives a null widget, which fails every cast and ends in the empty text.
QString CDialogTemplate::ItemText(int id) const {
    QWidget* w = Item(id);
    if (auto* label = qobject_cast<QLabel*>(w)) {
        return label->text();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        return edit->text();
    }
    if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
        return multi->toPlainText();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        return button->text();
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        return group->title();
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        return combo->currentText();
    }
    return {};
}

// A drop-down list keeps its choice here, although ItemText can read it; unknown ids are ignored.
void CDialogTemplate::SetItemText(int id, const QString& text) {
    QWidget* w = Item(id);
    if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(text);
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
        multi->setPlainText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(text);
    }
}
