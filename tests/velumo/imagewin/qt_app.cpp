/*
 * Sets up the Qt test application, named velumo_imagewin_tests, through one macro.
 */
#include "velumo/qt_test_app.h"

VELUMO_QT_TEST_APP("velumo_imagewin_tests")
