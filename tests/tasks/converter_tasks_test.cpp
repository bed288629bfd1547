// The tasks a converter inserts after itself, and the GEN element that an
// RCONV follow-up fixes for itself alone.
#include "tasks/converter_tasks.h"

#include <gtest/gtest.h>

#include <iterator>

#include "support/elements.h"

namespace zel {
namespace {

// Describes a generator RX whose index 1 points to the second R element. The circuits below
// therefore list a plain RX first and the GEN one second. The two values match the two frequencies
// that the tests give the converter task.
ConverterFollowUp RconvFollowUp() {
  ConverterFollowUp f;
  f.command = "$GR RX GY  ";
  f.yGroups = "(3+0)(1+0)";
  f.yNode1 = 3;
  f.x = {'R', 1, "RX"};
  f.xGroups = "(1+0)(1+0)";
  f.xValues = {1e3, 2e3};
  return f;
}

TEST(ConverterTasks, SensitivityTaskFollowsTheEarlierFollowUps) {
  TaskList tasks(3);
  int n = 0;
  for (Task& t : tasks) t.number = ++n;
  Task& current = tasks.front();
  current.frequencies = {1e3, 2e3};
  RunSwitches switches;
  switches.mcad = true;
  // One follow-up of an earlier parameter set already stands after `current`.
  Task* next = InsertSensitivityTask(tasks, current, 1, RconvFollowUp(), switches);
  // Later checks dereference the result, so a null pointer has to stop the test here.
  ASSERT_NE(next, nullptr);
  // Counting from 0, `current` is at 0 and the one earlier follow-up at 1, so the new task belongs
  // at 2.
  EXPECT_EQ(&*std::next(tasks.begin(), 2), next);
  EXPECT_EQ(next->number, 2);
  EXPECT_TRUE(next->converterSensitivities);
  // The groups of the numerator come from yGroups, and $MCAD is there because the switch was set
  // above.
  EXPECT_EQ(next->commands, (std::list<std::string>{"$TF DL(3+0)(1+0)/DM(0+0)(0+0) ", "$SENS  ", "$MCAD  "}));
  ASSERT_FALSE(next->varModels.empty());
  EXPECT_EQ(next->varModels.front().name, "RX");
  EXPECT_EQ(next->varModels.front().values.items.size(), 2u);
  EXPECT_EQ(next->fixedGenerator.letter, 'R');
  EXPECT_EQ(next->fixedGenerator.index, 1u);

  // A task that is not an element of the list gives no place to insert after, so the result is
  // null.
  Task stranger;
  EXPECT_EQ(InsertSensitivityTask(tasks, stranger, 0, RconvFollowUp(), switches), nullptr);
}

TEST(ConverterTasks, FixedGeneratorIsAVarElementInItsTaskOnly) {
  Circuit circuit;
  zeltest::ParseElements(circuit, {"RX 1 0 1k", "RX 1 0 GEN", "GY 3 0 1 0 GEN"});
  TaskList tasks(1);
  Task& converter = tasks.front();
  RunSwitches switches;
  Task* followUp = InsertSensitivityTask(tasks, converter, 0, RconvFollowUp(), switches);
  ASSERT_NE(followUp, nullptr);

  // Changes the shared circuit for the task about to run, so it has to be called again whenever
  // another task takes over.
  ApplyFixedGenerators(tasks, *followUp, circuit);
  EXPECT_EQ(circuit.rList[1].kind, VariantKind::kVar);
  EXPECT_EQ(circuit.rList[1].ref, "RX");
  EXPECT_EQ(circuit.rList[0].kind, VariantKind::kPlain);  // the plain RX of the same name is left alone

  // Applying the converter task, which fixes nothing, has to turn the element back to GEN;
  // otherwise the follow-up's setting would leak into it.
  ApplyFixedGenerators(tasks, converter, circuit);
  EXPECT_EQ(circuit.rList[1].kind, VariantKind::kGen);
  EXPECT_EQ(circuit.gList[0].kind, VariantKind::kGen);
}

TEST(ConverterTasks, DistortionPassesRepeatTheListsPerHarmonic) {
  Circuit circuit;
  zeltest::ParseElements(circuit, {"RX 1 0 1k", "RX 1 0 GEN", "GY 3 0 1 0 GEN"});
  TaskList tasks(1);
  Task& current = tasks.front();
  current.frequencies = {1e3, 2e3};
  HarmonicCommand ha;
  ha.harmonicCount = 3;
  ha.plusNode = 2;
  const auto passes = InsertDistortionPasses(tasks, current, 0, RconvFollowUp(), ha, 3, circuit, RunSwitches{});
  ASSERT_NE(passes[2], nullptr);
  EXPECT_EQ(passes[0]->frequencies, current.frequencies);
  // Each frequency is expanded to its harmonics 1 to 3 before the next one follows: 1e3 gives 1e3,
  // 2e3, 3e3 and 2e3 gives 2e3, 4e3, 6e3.
  EXPECT_EQ(passes[1]->frequencies, (std::vector<double>{1e3, 2e3, 3e3, 2e3, 4e3, 6e3}));
  // The second numerator group is built from plusNode, here 2.
  EXPECT_EQ(passes[2]->commands.front(), "$TF DL(3+0)(2+0)/DM(0+0)(0+0) ");
  // The first pass derives by the fixed element, tagged with it.
  ASSERT_EQ(passes[0]->cofactorDefs.size(), 2u);
  EXPECT_EQ(passes[0]->cofactorDefs.front().name, "DL.RX");
  EXPECT_EQ(passes[0]->cofactorDefs.front().element.letter, 'R');
  // The values must keep step with the frequencies: 2 values times 3 harmonics make 6.
  EXPECT_EQ(passes[1]->varModels.front().values.items.size(), 6u);
  for (const Task* pass : passes) EXPECT_EQ(pass->fixedGenerator.name, "RX");
}

}  // namespace
}  // namespace zel
