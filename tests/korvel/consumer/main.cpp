/*
 * Calls two static functions of CImageFormat from a small program of its own and turns the results
 * into the exit code, 0 when both fit.
 */
#include <korvel/ImageFormat.h>

#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdio>

int main() {
    CImageFormat backend;
    // Starts non-zero, so that 0 x 0 afterwards proves the failed read reset it.
    KorvelSize size{5, 5};
    CImageFormat::GetImageSize(QStringLiteral("/nonexistent/picture.bmp"), size);

    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const KorvelRect rect{0, 0, 4, 4};
    // The low byte is red, so 0x000000FF must give qRgb(255, 0, 0) in the top row.
    CImageFormat::FillRectWithGradientBrush(&painter, &rect, 0x000000FF, 0x00FF0000, 1);
    painter.end();

    const bool ok = size.cx == 0 && size.cy == 0 && image.pixel(0, 0) == qRgb(255, 0, 0) &&
                    image.pixel(0, 3) == qRgb(0, 0, 255);
    std::puts(ok ? "korvel consumer: ok" : "korvel consumer: wrong results");
    return ok ? 0 : 1;
}
