#pragma once
// One decoded picture (any format Qt reads, told apart by its content) that
// draws itself scaled into a rectangle. Loading always discards the previous
// picture first, so a failed load leaves nothing to draw. Failures come back
// as false; nothing is shown to the user. One thread at a time.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

class CPict {
public:
    CPict() = default;
    virtual ~CPict() = default;

    // Reads the whole file and decodes it; false for a missing, unreadable or
    // undecodable file.
    bool Load(const QString& path);
    // Decodes a picture held in memory; the block is the object's from now on.
    bool LoadFromMemory(QByteArray block);
    // Draws the whole picture stretched over the rectangle's area on the
    // device (aspect ratio not kept), upright even when the painter's
    // transform turns the page upside down. False, drawing nothing, when no
    // picture is loaded.
    bool Render(QPainter* dc, const QRect& rect) const;

    bool IsLoaded() const { return !m_picture.isNull(); }
    QSize Size() const { return m_picture.size(); }

private:
    QImage m_picture;
};
