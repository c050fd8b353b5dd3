#pragma once

// The entry point of a window test: a QApplication on the X display (Xvfb under CI), then the
// tests. Include in exactly one file of a ui test and write MOXTREL_UI_TEST_MAIN() once.
#include <QApplication>
#include <gtest/gtest.h>

#define MOXTREL_UI_TEST_MAIN()                                                                     \
    int main(int argc, char** argv) {                                                              \
        ::testing::InitGoogleTest(&argc, argv);                                                    \
        QApplication app(argc, argv);                                                              \
        return RUN_ALL_TESTS();                                                                    \
    }
