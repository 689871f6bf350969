#include "ui/QtTranslation.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

struct Step {
    int language;
    const char* installed;
    const char* cancel; // Qt's standard Cancel button
};

// One language after another: each replaces the translation before it, and
// English removes it.
TEST(QtTranslation, FollowsEveryLanguageChange) {
    const Step steps[] = {
        {2, "qtbase_fr", "Annuler"}, {0, "qtbase_zh_CN", "取消"}, {1, "", "Cancel"},
        {0, "qtbase_zh_CN", "取消"}, {2, "qtbase_fr", "Annuler"}, {5, "", "Cancel"},
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(CQtTranslation::Follow(step.language)) << step.language;
        EXPECT_EQ(CQtTranslation::Installed(), QString::fromUtf8(step.installed));
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8(step.cancel))
            << step.language;
    }
}

} // namespace
