#include "ui/DialogTemplate.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

constexpr DlgItem kItems[] = {
    {1031, DlgKind::Static, "医院名称:", 10, 8, 40, 10},
    {1032, DlgKind::Edit, "", 60, 8, 80, 13},
    {1033, DlgKind::Edit, "", 60, 24, 40, 13, DLG_NUMBER},
    {1225, DlgKind::DropList, "", 60, 40, 60, 60},
    {1227, DlgKind::DropList, "", 60, 56, 60, 60, DLG_HIDDEN},
    {-1, DlgKind::Group, "设置选项", 2, 2, 150, 80},
};

TEST(DialogTemplate, BuildsControlsFoundAgainByIdAtDialogUnitGeometry) {
    QWidget host;
    QFont font("Liberation Sans");
    font.setPixelSize(12);
    CDialogTemplate dlg;
    dlg.Build(&host, kItems, font);

    QSize base = CDialogTemplate::BaseUnits(font);
    ASSERT_GT(base.width(), 0);
    QLineEdit* port = dlg.ItemAs<QLineEdit>(1033);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->geometry(), CDialogTemplate::MapDialogRect(font, QRect(60, 24, 40, 13)));
    EXPECT_EQ(port->x(), (60 * base.width() + 2) / 4);
    EXPECT_EQ(port->y(), (24 * base.height() + 4) / 8);
    EXPECT_EQ(dlg.ItemText(1031), "医院名称:");
    EXPECT_TRUE(dlg.ItemAs<QComboBox>(1227)->isHidden());
    EXPECT_EQ(dlg.Item(-1), nullptr);
    EXPECT_EQ(dlg.Item(9999), nullptr);

    // Digits only.
    int pos = 0;
    QString letters = "12a";
    EXPECT_EQ(port->validator()->validate(letters, pos), QValidator::Invalid);

    dlg.SetItemText(1032, "Clinic");
    EXPECT_EQ(dlg.ItemText(1032), "Clinic");
}

} // namespace
