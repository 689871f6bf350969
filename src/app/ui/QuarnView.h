#pragma once
// The welcome view: the picture on the blue background with the product,
// hospital and maker labels. UI thread only.

#include "ui/SDIView.h"

#include <QPixmap>

class CLabel;

class CQuarnView : public CSDIView {
    Q_OBJECT
public:
    static constexpr int kResourceId = 128;
    explicit CQuarnView(QWidget* parent = nullptr);

    void OnInitialUpdate() override;

    CLabel* Label(int id) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceLabels();

    QPixmap m_picture;
    CLabel* m_pTitle;    // 1001
    CLabel* m_pHospital; // 1004
    CLabel* m_pMaker;    // 1009
};
