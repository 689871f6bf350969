/*
 * Paints the program's images with QPainter into pixmaps. ToolBarImage picks one of the Draw
 * helpers by command number; these share the ink and accent colours and work in fixed coordinates
 * of its 64x40 canvas. WelcomePicture and AppIcon paint their own scenes, the icon in a 64-unit
 * square scaled to several sizes. Later shapes cover earlier ones, so the drawing order matters.
 */
#include "ui/Artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

namespace artwork {

namespace {

const QColor kInk(38, 64, 96);
const QColor kAccent(10, 124, 194);

void DrawReport(QPainter& p) {
    p.setPen(QPen(kInk, 1.6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(22, 5, 22, 30));
    p.setBrush(kAccent.lighter(130));
    p.drawRect(QRectF(25.5, 9, 15, 9));
    p.setPen(QPen(kInk, 1.2));
    // Four text lines at y 22, 25.3, 28.6 and 31.9, above the page's lower edge at 35.
    for (int i = 0; i < 4; ++i) {
        p.drawLine(QPointF(25.5, 22 + i * 3.3), QPointF(40.5, 22 + i * 3.3));
    }
}

void DrawCases(QPainter& p) {
    p.setPen(QPen(kInk, 1.6));
    p.setBrush(QColor(250, 206, 92));
    QPainterPath folder;
    folder.moveTo(16, 10);
    folder.lineTo(27, 10);
    folder.lineTo(30, 13);
    folder.lineTo(48, 13);
    folder.lineTo(48, 33);
    folder.lineTo(16, 33);
    folder.closeSubpath();
    p.drawPath(folder);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(21, 17, 22, 12));
    p.setPen(QPen(kAccent, 1.4));
    // Qt takes arc angles in sixteenths of a degree, counter-clockwise from three o'clock: this
    // one runs from 30 to 150 degrees, the top of the circle.
    p.drawArc(QRectF(25, 19, 14, 14), 30 * 16, 120 * 16);
}

void DrawSettings(QPainter& p) {
    const QPointF c(32, 20);
    QPainterPath gear;
    const int teeth = 8;
    // Sixteen steps of 22.5 degrees alternate between radius 14 (tooth) and 11 (gap). A step's
    // edge covers about 20.5 degrees, and the remaining 2 form the steep flank to the next one.
    for (int i = 0; i < teeth * 2; ++i) {
        double a = i * std::numbers::pi / teeth;
        double r = (i % 2 == 0) ? 14.0 : 11.0;
        double a0 = a - std::numbers::pi / (teeth * 2.2);
        double a1 = a + std::numbers::pi / (teeth * 2.2);
        QPointF p0 = c + QPointF(r * std::cos(a0), r * std::sin(a0));
        QPointF p1 = c + QPointF(r * std::cos(a1), r * std::sin(a1));
        if (i == 0) {
            gear.moveTo(p0);
        } else {
            gear.lineTo(p0);
        }
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    // A path is filled by the odd-even rule by default, so the inner circle becomes a hole that
    // shows the background.
    gear.addEllipse(c, 4.5, 4.5);
    p.setPen(QPen(kInk, 1.4));
    p.setBrush(QColor(150, 170, 190));
    p.drawPath(gear);
}

void DrawHide(QPainter& p) {
    p.setPen(QPen(kInk, 1.6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(17, 5, 30, 20));
    p.setBrush(kAccent);
    p.drawRect(QRectF(17, 5, 30, 4));
    p.setBrush(QColor(60, 160, 90));
    QPolygonF arrow;
    arrow << QPointF(28, 14) << QPointF(36, 14) << QPointF(36, 24) << QPointF(41, 24)
          << QPointF(32, 33) << QPointF(23, 24) << QPointF(28, 24);
    p.drawPolygon(arrow);
    p.setPen(QPen(kInk, 2));
    p.drawLine(QPointF(18, 36), QPointF(46, 36));
}

void DrawExit(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(200, 50, 50), 3.2, Qt::SolidLine, Qt::RoundCap));
    // Starts at 120 degrees and sweeps 300, ending at 60, which leaves a gap at the top for the
    // vertical stroke.
    p.drawArc(QRectF(20, 8, 24, 24), 120 * 16, 300 * 16);
    p.drawLine(QPointF(32, 5), QPointF(32, 19));
}

} // namespace

QPixmap ToolBarImage(int command) {
    QPixmap pixmap(64, 40);
    // A new pixmap has undefined contents, so it is cleared first. An unknown command returns it
    // fully transparent.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (command) {
    case 1002:
        DrawReport(p);
        break;
    case 1000:
        DrawCases(p);
        break;
    case 1007:
        DrawSettings(p);
        break;
    case 32855:
        DrawHide(p);
        break;
    case 1016:
        DrawExit(p);
        break;
    default:
        break;
    }
    return pixmap;
}

QPixmap WelcomePicture() {
    QPixmap pixmap(636, 501);
    pixmap.fill(kAccent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    // An ultrasound sector fanning out over a stylised eye.
    const QPointF apex(318, 40);
    QRadialGradient glow(apex, 420);
    glow.setColorAt(0.0, QColor(255, 255, 255, 70));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    QPainterPath sector;
    sector.moveTo(apex);
    // From 235 degrees over 70 to 305, symmetric about 270, so the fan points straight down from
    // the apex. The arcs below use the same angles.
    sector.arcTo(QRectF(apex.x() - 400, apex.y() - 400, 800, 800), 235, 70);
    sector.closeSubpath();
    p.fillPath(sector, glow);
    p.setPen(QPen(QColor(255, 255, 255, 60), 1.2));
    for (int r = 80; r <= 400; r += 40) {
        p.drawArc(QRectF(apex.x() - r, apex.y() - r, 2 * r, 2 * r), 235 * 16, 70 * 16);
    }

    const QPointF eye(318, 265);
    p.setPen(QPen(QColor(255, 255, 255, 210), 4));
    p.setBrush(Qt::NoBrush);
    QPainterPath lids;
    lids.moveTo(eye + QPointF(-150, 0));
    // A quadratic curve reaches half way to its control point, so 120 gives lids 60 above and
    // below the centre, just enough for the iris of radius 55.
    lids.quadTo(eye + QPointF(0, -120), eye + QPointF(150, 0));
    lids.quadTo(eye + QPointF(0, 120), eye + QPointF(-150, 0));
    p.drawPath(lids);
    QRadialGradient iris(eye, 55);
    iris.setColorAt(0.0, QColor(20, 40, 70));
    iris.setColorAt(0.45, QColor(40, 150, 210));
    iris.setColorAt(1.0, QColor(230, 245, 255));
    p.setBrush(iris);
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(eye, 55, 55);
    p.setBrush(QColor(10, 20, 35));
    p.setPen(Qt::NoPen);
    p.drawEllipse(eye, 20, 20);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(eye + QPointF(-18, -18), 8, 8);

    // An A-scan trace along the bottom.
    p.setPen(QPen(QColor(140, 255, 170), 2));
    QPainterPath trace;
    trace.moveTo(60, 490);
    const int spikes[] = {0, 70, 5, 0, 0, 40, 0, 0, 0, 0, 0, 90, 10, 0, 0, 0, 30, 0, 55, 0};
    int x = 60;
    // A value takes 26 pixels across and peaks 12 pixels in, at half its height: the second one,
    // 70, starts at x 86, peaks at (98, 455) and returns to the baseline at x 112. Zeros draw a
    // flat stretch.
    for (int h : spikes) {
        trace.lineTo(x + 12, 490 - h / 2);
        trace.lineTo(x + 26, 490);
        x += 26;
    }
    trace.lineTo(576, 490);
    p.drawPath(trace);
    return pixmap;
}

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Everything after this is in 64-unit coordinates. At 16 pixels the factor is 0.25, so the
        // pen of 5 becomes 1.25 pixels wide.
        p.scale(size / 64.0, size / 64.0);
        p.setBrush(kAccent);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
        p.setPen(QPen(Qt::white, 5));
        p.setBrush(Qt::NoBrush);
        QPainterPath lids;
        lids.moveTo(8, 32);
        lids.quadTo(32, 8, 56, 32);
        lids.quadTo(32, 56, 8, 32);
        p.drawPath(lids);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(32, 32), 8, 8);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace artwork
