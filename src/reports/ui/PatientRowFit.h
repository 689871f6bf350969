#pragma once
// Lays out one row of a form's patient block on screen: caption, value,
// caption, value, ... from left to right within the row's span. Every
// caption gets the width of its text in the form's language, every value at
// least the width its longest value needs, and the values marked to fill
// share what is left of the span. The printed page keeps its own layout.
// UI thread only.

#include <QString>
#include <span>

class QComboBox;
class QLineEdit;
class QWidget;

class CPatientRowFit {
public:
    struct Cell {
        QWidget* caption;
        QWidget* value;
        int nMinValueWidth; // pixels
        bool bFill;         // takes a share of the room left over
    };

    // Places the cells between `left` and `right` (pixels of their parent),
    // keeping each widget's y and height.
    static void Fit(std::span<const Cell> cells, int left, int right);

    // Width an edit needs to show `text` whole.
    static int EditWidth(const QLineEdit& edit, const QString& text);
    // Width a drop-down list needs to show its longest item whole.
    static int ListWidth(const QComboBox& list);
};
