#pragma once
// The pictures a report output may decode, judged by the size their file's
// header states (QImageReader reads no pixel), so that a small file that
// unpacks to gigabytes is caught before anything decodes it. Any thread.

#include "reports/FormSnapshot.h"

#include <QSize>
#include <QString>
#include <optional>

struct OversizedPicture {
    QString path;
    QSize size;
};

class CPictureSizeCheck {
public:
    // Far above any scanner picture or photo (a 6000 x 8000 camera picture
    // is 48 megapixels), and still well under the memory of a workstation
    // once decoded.
    static constexpr qint64 kMaxPixels = 50'000'000;

    // Empties the path of every picture of the form (slots and logo) whose
    // size cannot be read, as no output can draw it, and returns the first
    // picture larger than kMaxPixels, if any.
    static std::optional<OversizedPicture> Check(FormSnapshot& form);
};
