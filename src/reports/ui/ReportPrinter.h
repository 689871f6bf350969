#pragma once
// Draws the printed page: the report of one kind from a form snapshot, or a
// picture the scanner asked to print. The page has its own fixed geometry in
// twips from the top-left corner of the printable area, independent of the
// paper and of the printer's resolution; printing, the preview, the tests and
// the benchmark all draw through here. No state is kept between pages; the
// program draws on the UI thread.

#include "reports/FormSnapshot.h"

class QImage;
class QPainter;

class CReportPrinter {
public:
    // Draws the report of snapshot.nKind on the painter's page. Pictures that
    // cannot be read leave their place empty and move nothing; a kind without
    // a body leaves the page empty.
    static void DrawReport(QPainter& painter, const FormSnapshot& snapshot);

    // Draws a decoded picture stretched over the page width of a print page
    // (aspect ratio kept, 8050 twips wide from x 1700, 500 twips from the
    // top). False, drawing nothing, for a null or empty picture.
    static bool DrawPrintImage(QPainter& painter, const QImage& image);
};
