// GoogleTest main for tests that need a QApplication (widgets, painting).

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Tests draw offscreen unless told otherwise; test discovery at build time
    // runs this program without CTest's environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
