#include "reports/ui/PatientRowFit.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

namespace {

// Between a caption and its value, and between one pair and the next.
constexpr int kCaptionGap = 3;
constexpr int kPairGap = 8;
// The form's edits have 2 pixels of padding on each side, and the edit
// keeps 2 more of its own on each side and a pixel for the caret.
constexpr int kEditPadding = 2 * 2 + 2 * 2 + 1;

int CaptionWidth(const QWidget* caption) {
    const auto* label = qobject_cast<const QLabel*>(caption);
    if (!label) {
        return caption->width();
    }
    return label->fontMetrics().horizontalAdvance(label->text()) + 2;
}

void Place(QWidget* widget, int x, int width) {
    widget->setGeometry(x, widget->y(), width, widget->height());
}

} // namespace

int CPatientRowFit::EditWidth(const QLineEdit& edit, const QString& text) {
    return edit.fontMetrics().horizontalAdvance(text) + kEditPadding;
}

int CPatientRowFit::ListWidth(const QComboBox& list) {
    int text = 0;
    for (int i = 0; i < list.count(); ++i) {
        text = std::max(text, list.fontMetrics().horizontalAdvance(list.itemText(i)));
    }
    // The style adds the frame, the margins and the arrow around the text.
    QStyleOptionComboBox option;
    option.initFrom(&list);
    return list.style()
               ->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(text, list.height()), &list)
               .width() +
           1;
}

void CPatientRowFit::Fit(std::span<const Cell> cells, int left, int right) {
    if (cells.empty()) {
        return;
    }
    int needed = kPairGap * static_cast<int>(cells.size() - 1);
    int fills = 0;
    for (const Cell& cell : cells) {
        needed += CaptionWidth(cell.caption) + kCaptionGap + cell.nMinValueWidth;
        fills += cell.bFill ? 1 : 0;
    }
    int spare = std::max(0, right - left - needed);
    int x = left;
    for (const Cell& cell : cells) {
        const int captionWidth = CaptionWidth(cell.caption);
        Place(cell.caption, x, captionWidth);
        x += captionWidth + kCaptionGap;
        int width = cell.nMinValueWidth;
        if (cell.bFill) {
            const int share = spare / fills--;
            width += share;
            spare -= share;
        }
        Place(cell.value, x, width);
        x += width + kPairGap;
    }
}
