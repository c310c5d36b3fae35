// The main window's test program; its cases are in main_window_<behaviour>_tests.cpp, declared
// in main_window_test.h.
#include "main_window_test.h"

QTEST_MAIN(MainWindowTest)
