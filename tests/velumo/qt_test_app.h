#pragma once
// One application object for a whole test program: fonts and widgets need
// it. A test program registers it once: VELUMO_QT_TEST_APP("name").
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace velumo::testing {

class QtAppEnvironment : public ::testing::Environment {
 public:
  explicit QtAppEnvironment(const char* name) : name_(name) {}
  void SetUp() override {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name_), nullptr};
    if (!QApplication::instance()) app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  const char* name_;
  std::unique_ptr<QApplication> app_;
};

}  // namespace velumo::testing

#define VELUMO_QT_TEST_APP(name)                                                          \
  namespace {                                                                             \
  const auto* const kQtAppEnvironment =                                                   \
      ::testing::AddGlobalTestEnvironment(new ::velumo::testing::QtAppEnvironment(name)); \
  }
