/*
 * Checks what opening a work file does with search parameters that are out of bounds. A table
 * pairs each kind of damage with the settings expected to be reset; the test writes a file with
 * that damage through the project object, opens it in the program's window, then compares the
 * message shown, the changed state and the parameters read back. A sound file runs through the
 * same loop to show that it opens silently and unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <type_traits>
#include <vector>

#include "project_form_fixture.h"
#include "velumo/foundation/messages.h"
#include "velumo/project/project_form.h"
#include "velumo/project/project_save.h"
#include "velumolib/project/project.h"

namespace velumo::testing {
namespace {

using Parms = VelumoLib::VelumoRctfISearchParms;

constexpr double kDegree = std::numbers::pi / 180.0;

using Setting = std::remove_const_t<decltype(msg::m5714)>;

// An empty reset list marks a sound file; expect may then be empty too, as it is never called.
struct TDamage {
  const char* name;
  std::function<void(Parms&)> damage;
  std::vector<Setting> reset;  // the settings named, in the dialog's order
  std::function<void(const Parms& read, const Parms& defaults)> expect;
};

// Values a damaged work file may hold, each with the settings it resets.
std::vector<TDamage> Damages() {
  // The lambdas take these by value because the table outlives this function.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return {
      {"angular window 1e308",
       [](Parms& p) { p.OmegaRange = p.FiRange = p.KappaRange = 1e308; },
       {msg::m5714},
       [](const Parms& r, const Parms& d) {
         EXPECT_EQ(r.OmegaRange, d.OmegaRange);
         EXPECT_EQ(r.KappaRange, d.KappaRange);
       }},
      {"angle step 1e-310",
       [](Parms& p) { p.AngleStep = 1e-310; },
       {msg::m5716},
       [](const Parms& r, const Parms& d) { EXPECT_EQ(r.AngleStep, d.AngleStep); }},
      {"focal maximum 1e308",
       [](Parms& p) { p.FocalMax = 1e308; },
       {msg::m5720},
       [](const Parms& r, const Parms& d) {
         EXPECT_EQ(r.FocalMax, d.FocalMax);
         // The span is derived, so it must follow the new maximum: the default maximum less the
         // stored minimum of 0.002.
         EXPECT_EQ(r.FocalSpan, d.FocalMax - r.FocalMin);
       }},
      {"a window narrower than the step kept: both",
       [](Parms& p) {
         // Only the step is bad in itself. Its default is wider than this 5-degree window, so the
         // window has to fall back as well.
         p.OmegaRange = p.FiRange = p.KappaRange = 5.0 * kDegree;
         p.AngleStep = -1.0;
       },
       {msg::m5714, msg::m5716},
       [](const Parms& r, const Parms& d) {
         EXPECT_EQ(r.FiRange, d.FiRange);
         EXPECT_EQ(r.AngleStep, d.AngleStep);
       }},
      {"focal step over the range kept",
       [inf](Parms& p) {
         // The range is sound but only 0.01 wide. Once the infinite step takes its default, that
         // step no longer fits, so both ends are reset with it.
         p.FocalMin = 0.05;
         p.FocalMax = 0.06;
         p.FocalStep = inf;
       },
       {msg::m5718, msg::m5720, msg::m5722},
       [](const Parms& r, const Parms& d) {
         EXPECT_EQ(r.FocalMin, d.FocalMin);
         EXPECT_EQ(r.FocalMax, d.FocalMax);
         EXPECT_EQ(r.FocalStep, d.FocalStep);
       }},
      {"the rest",
       [nan](Parms& p) {
         // Four unrelated kinds of bad value at once: not a number, a zero divisor, a vanishing
         // precision and the largest 32-bit count. Each must be named in the one message.
         p.RangeFactor = nan;
         p.StepDivisor = 0.0;
         p.AnglePrec = 1e-300;
         p.Iterations = 0xFFFFFFFF;
       },
       {msg::m5724, msg::m5726, msg::m5728, msg::m5745},
       [](const Parms& r, const Parms& d) {
         EXPECT_EQ(r.RangeFactor, d.RangeFactor);
         EXPECT_EQ(r.StepDivisor, d.StepDivisor);
         EXPECT_EQ(r.AnglePrec, d.AnglePrec);
         EXPECT_EQ(r.FocalPrec, d.FocalPrec);
         EXPECT_EQ(r.Iterations, d.Iterations);
       }},
  };
}

// A work file whose search parameters were damaged opens with the damaged
// settings at their defaults, the others as stored; the user is told which
// were reset and the project counts as changed. A sound file says nothing.
TEST_F(ProjectFormTest, DamagedSearchParametersOfAWorkFileTakeTheirDefaults) {
  std::vector<TDamage> cases = Damages();
  cases.push_back({"sound", [](Parms& p) { p.FocalMax = 0.5; }, {}, {}});
  for (const TDamage& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = work.Path() / "damaged.vwk";
    Parms stored{}, defaults{};
    stored.Size = defaults.Size = sizeof stored;
    {
      // The inner block lets go of the writing project before the program opens the file.
      auto p = Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
          new VelumoLib::IVelumoProjectImp(nullptr));
      p->GetDefRctfISearchParms(&defaults);
      stored = defaults;
      // Set before the damage, so a case may overwrite it; the focal step case does.
      stored.FocalMin = 0.002;  // a sound setting of the user's
      c.damage(stored);
      // Setting and saving must both accept the damaged values, otherwise they would never reach
      // the file and the check on opening would go untested.
      ASSERT_EQ(p->SetRctfISearchParms(&stored), 0u);
      ASSERT_EQ(p->SaveToFile(file.u16string().c_str(), kProjectDataVersion, kProjectSaveFlags),
                0u);
    }
    openName = QString::fromStdString(file.string());
    infos.clear();
    Parms read{};
    // The structure states its own size before it is passed to the project to be filled.
    read.Size = sizeof read;
    bool modified = false;
    // The program's messages live as long as it runs.
    QString heading, minimum;
    QStringList named;
    // The window and its project are used only inside this call, so what the checks need is copied
    // out to the locals above.
    Run([&](TMainForm& form) {
      form.ExecCommand(102);
      ASSERT_TRUE(project->ProjectOpen());
      project->Project()->GetRctfISearchParms(&read);
      modified = project->Modified();
      heading = GetMsg(msg::m5744);
      minimum = GetMsg(msg::m5718);
      for (const Setting& m : c.reset) named << GetMsg(m);
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // Leaving here also avoids calling the empty expect function, which would throw.
    if (c.reset.empty()) {
      EXPECT_TRUE(infos.isEmpty()) << infos.join('\n').toStdString();
      EXPECT_FALSE(modified);
      EXPECT_EQ(read.FocalMax, 0.5);
      continue;
    }
    ASSERT_EQ(infos.size(), 1);
    // The whole text is compared, so an extra, missing or misplaced setting fails. For the narrow
    // window case it is the heading, a blank line, then the window's and the step's names on
    // separate lines.
    EXPECT_EQ(infos[0], heading + "\n\n" + named.join('\n'));
    EXPECT_TRUE(modified);
    c.expect(read, defaults);
    // Where the focal minimum was not reset, the user's 0.002 must survive, showing that sound
    // settings are not swept away with the damaged ones.
    if (!named.contains(minimum)) {
      EXPECT_EQ(read.FocalMin, 0.002);
    }
  }
}

}  // namespace
}  // namespace velumo::testing
