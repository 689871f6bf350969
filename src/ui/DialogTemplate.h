#pragma once
// Dialogs and form views are built from tables of controls: id, kind,
// caption and geometry in dialog units, converted to pixels through the
// dialog font the way the resource compiler's layouts are. Controls are
// found again by id, so the ids stay the handles the rest of the code uses.
// UI thread only; the host widget owns the controls.

#include <QFont>
#include <QHash>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <span>

enum class DlgKind {
    Static,    // QLabel
    Edit,      // QLineEdit
    MultiEdit, // QPlainTextEdit
    DropList,  // QComboBox, not editable
    Button,    // QPushButton
    Check,     // QCheckBox
    Radio,     // QRadioButton
    Group,     // QGroupBox (a frame with a caption; controls are not reparented)
    Frame,     // QFrame with a sunken border (picture slots and the like)
    Tree,      // QTreeWidget without header
    Custom,    // made by the builder's factory
};

enum DlgStyle : unsigned {
    DLG_HIDDEN = 1u << 0,
    DLG_DISABLED = 1u << 1,
    DLG_CENTER = 1u << 2,
    DLG_RIGHT = 1u << 3,
    DLG_NUMBER = 1u << 4, // digits only
    DLG_READONLY = 1u << 5,
    DLG_DEFAULT = 1u << 6, // default push button
};

struct DlgItem {
    int id; // -1 for controls never looked up
    DlgKind kind;
    const char* caption; // UTF-8
    int x, y, cx, cy;    // dialog units
    unsigned style = 0;
};

class CDialogTemplate {
public:
    using Factory = std::function<QWidget*(const DlgItem& item, QWidget* parent)>;

    // Horizontal and vertical dialog base units of a font, in pixels.
    static QSize BaseUnits(const QFont& font);
    // Dialog units to pixels for a font.
    static QRect MapDialogRect(const QFont& font, const QRect& units);

    // Creates the controls of `items` on `host` in table order (which is the
    // tab order) with `font`. Custom items come from `factory`.
    void Build(QWidget* host, std::span<const DlgItem> items, const QFont& font,
               const Factory& factory = {});

    // The control with this id, or null.
    QWidget* Item(int id) const { return m_items.value(id, nullptr); }
    template <class T> T* ItemAs(int id) const { return qobject_cast<T*>(Item(id)); }

    // Text of labels, edits, buttons, group boxes and the current item of a
    // drop-down list; empty for other controls.
    QString ItemText(int id) const;
    void SetItemText(int id, const QString& text);

private:
    QHash<int, QWidget*> m_items;
};
