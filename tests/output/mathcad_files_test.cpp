// Mathcad files: names formed from the output name, the index entries of
// tables of every shape, the sequence numbers of a run and of a new run,
// value files, and the failures (errors 4 and 6).
#include "output/mathcad_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "base/messages.h"
#include "output/data_file_names.h"
#include "output/text_file.h"
#include "support/elements.h"
#include "support/fatal.h"
#include "support/test_support.h"

namespace zel {
namespace {

using zeltest::ReadFile;
using zeltest::TempDir;

TEST(DataFileNames, FormedFromTheOutputName) {
  struct Case {
    const char* output;
    const char* dir;
    const char* suffix;
    const char* name;
  };
  const Case cases[] = {
      {"/w/filter.out", "_m", "m1", "/w/_m/filter.m1"},         // directory part, MCADDIR, base
      {"/w/filter.out", "_m", "m12", "/w/_m/filter.m12"},       // sequence numbers in plain decimal
      {"/w/a.b.out", "_m", "m0", "/w/_m/a.m0"},                 // the base ends at the first "."
      {"/w.old/filter.out", "_r", "r1", "/w.old/_r/filter.r1"}, // dots of the directory do not count
      {"filter", "_m", "m0", "_m/filter.m0"},                   // no "." and no directory
      {"../out/filter.out", "data/m", "v1", "../out/data/m/filter.v1"},
      {"filter.out", "", "m1", "filter.m1"},                    // no directory at all: the current one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(DataFileName(c.output, c.dir, c.suffix), c.name);
  }
  EXPECT_EQ(FilePart("/w/_m/filter.m1"), "filter.m1");
  EXPECT_EQ(DirectoryPart("filter.m1"), "");
  // Long names stay whole: cutting them would give two tables one name.
  const std::string longDir(300, 'd');
  EXPECT_EQ(DataFileName("/" + longDir + "/f.out", "_m", "m10"), "/" + longDir + "/_m/f.m10");
}

class McadFilesTest : public ::testing::Test {
 protected:
  McadFilesTest() : logs(info, status) { files.Reset(dir.File("filter.out"), "_m"); }
  std::string File(const std::string& name) { return ReadFile(dir.File("_m/" + name)); }
  TempDir dir;
  std::stringstream info, status;
  Logs logs;
  McadFiles files;
};

McadTable Table(std::vector<std::string> columns, std::vector<long double> values, std::string label = "") {
  return McadTable{std::move(columns), std::move(values), std::move(label)};
}

TEST_F(McadFilesTest, EntriesOfEveryShape) {
  // A task table: task line, file part, parameters, EOF.
  McadEntry tf;
  tf.openingLine = "OPENING MCAD TF:";
  tf.taskHeading = "2.1.0 sweep  ";
  tf.dataName = "H";
  tf.tables.push_back(Table({"F", "RE(TF)", "IM(TF)"}, {1e3, 0.5, -0.25, 2e3, -1.0, 1e-300}));
  tf.parameters = std::vector<std::string>{"        R1 =  1.00000000000000E+0003"};
  files.Write(tf, logs);
  // A converter sensitivity table: one file of blocks with labels, the full
  // name, no task line, no EOF.
  McadEntry sens;
  sens.openingLine = "OPENING MCAD GR SENS:";
  sens.fullName = true;
  sens.dataName = "SENS(Rx)";
  sens.endLine = false;
  sens.tables.push_back(Table({"F", "S(Rx)"}, {1e3, 1.0, 2e3, 2.0}, "R1"));
  sens.tables.push_back(Table({"F", "S(Rx)"}, {1e3, -3.0, 2e3, -4.0, 3e3, 0.0}, "C1"));
  files.Write(sens, logs);
  // A task table of a task without PAR lists: an empty PARAMETERS block is
  // still a block when the task has lists but no PAR element.
  McadEntry d;
  d.openingLine = "OPENING MCAD D:";
  d.taskHeading = "3.0.0 NO_NAME";
  d.dataName = "DN";
  d.tables.push_back(Table({"F", "RE(D)", "IM(D)"}, {0.0, -0.0, 7.0}));
  d.parameters = std::vector<std::string>{};
  files.Write(d, logs);

  const std::string m2 = dir.File("_m/filter.m2");
  EXPECT_EQ(File("filter.m0"),
            "TASK:2.1.0 sweep  \n"
            "FILE: filter.m1\n"
            "DATANAME: H\n"
            "DATA: [1..2,1..3][F,RE(TF),IM(TF)]\n"
            "PARAMETERS:\n"
            "        R1 =  1.00000000000000E+0003\n"
            "EOF\n"
            "FILE: " + m2 + "\n"
            "DATANAME: SENS(Rx)\n"
            "DATA: [1..2,1..2][F,S(Rx)]|R1\n"
            "DATA: [3..5,1..2][F,S(Rx)]|C1\n"
            "TASK:3.0.0 NO_NAME\n"
            "FILE: filter.m3\n"
            "DATANAME: DN\n"
            "DATA: [1..1,1..3][F,RE(D),IM(D)]\n"
            "PARAMETERS:\n"
            "EOF\n");
  EXPECT_EQ(File("filter.m1"),
            " 1.00000000000000E+0003   5.00000000000000E-0001  -2.50000000000000E-0001\n"
            " 2.00000000000000E+0003  -1.00000000000000E+0000   1.00000000000000E-0300\n");
  EXPECT_EQ(File("filter.m2"),
            " 1.00000000000000E+0003   1.00000000000000E+0000\n"
            " 2.00000000000000E+0003   2.00000000000000E+0000\n"
            " 1.00000000000000E+0003  -3.00000000000000E+0000\n"
            " 2.00000000000000E+0003  -4.00000000000000E+0000\n"
            " 3.00000000000000E+0003   0.00000000000000E+0000\n");
  EXPECT_EQ(File("filter.m3"), " 0.00000000000000E+0000  -0.00000000000000E+0000   7.00000000000000E+0000\n");
  EXPECT_EQ(logs.InfoLines(), (std::vector<std::string>{
                                  "OPENING MCAD TF:" + dir.File("_m/filter.m1"),
                                  "CLOSING:" + dir.File("_m/filter.m1"),
                                  "OPENING MCAD GR SENS:" + m2,
                                  "CLOSING:" + m2,
                                  "OPENING MCAD D:" + dir.File("_m/filter.m3"),
                                  "CLOSING:" + dir.File("_m/filter.m3"),
                              }));
  EXPECT_EQ(files.dataName(), "NUL");
  EXPECT_EQ(files.indexName(), dir.File("_m/filter.m0"));
}

TEST_F(McadFilesTest, ANewRunStartsAgainAtOneAndRecreatesTheIndex) {
  McadEntry entry;
  entry.openingLine = "OPENING MCAD TF:";
  entry.dataName = "first";
  entry.tables.push_back(Table({"F"}, {1.0}));
  files.Write(entry, logs);
  entry.dataName = "second";
  files.Write(entry, logs);
  EXPECT_EQ(File("filter.m0"),
            "FILE: filter.m1\nDATANAME: first\nDATA: [1..1,1..1][F]\nEOF\n"
            "FILE: filter.m2\nDATANAME: second\nDATA: [1..1,1..1][F]\nEOF\n");
  files.Reset(dir.File("filter.out"), "_m");
  entry.dataName = "again";
  files.Write(entry, logs);
  EXPECT_EQ(File("filter.m0"), "FILE: filter.m1\nDATANAME: again\nDATA: [1..1,1..1][F]\nEOF\n");
  EXPECT_TRUE(zeltest::FileExists(dir.File("_m/filter.m2")));  // left as it was
}

TEST_F(McadFilesTest, ValueFilesAndTheirIndex) {
  Task task;
  task.number = 1;
  task.parSetNumber = 2;
  task.name = "sweep";
  ASSERT_TRUE(std::filesystem::create_directories(dir.File("_m")));
  EXPECT_TRUE(files.ValuesDue(task));
  files.WriteValues(task, {"R1 =  1.00000000000000E+0003;"}, std::vector<std::string>{"        R1 = x"}, logs);
  EXPECT_FALSE(files.ValuesDue(task));
  task.parSetNumber = 3;
  EXPECT_TRUE(files.ValuesDue(task));
  files.WriteValues(task, {}, std::nullopt, logs);
  EXPECT_EQ(File("filter.v0"),
            "TASK:1.2.0 sweep\nFILE: filter.v1\nPARAMETERS:\n        R1 = x\nEOF\n"
            "TASK:1.3.0 sweep\nFILE: filter.v2\nEOF\n");
  EXPECT_EQ(File("filter.v1"), "R1 =  1.00000000000000E+0003;\n");
  EXPECT_EQ(File("filter.v2"), "");
  EXPECT_EQ(logs.InfoLines().front(), "OPENING MCAD VAL FILE:" + dir.File("_m/filter.v1"));
  EXPECT_EQ(files.valueName(), "NUL");
}

TEST_F(McadFilesTest, ValueLinesOfEveryKind) {
  Circuit c;
  zeltest::ParseElements(c, {"Yr 1 0 1m",            // real: no %i part
                             "Yc 1 0 1m -2m",        // complex
                             "Yp 1 0 PAR p",         // PAR: the value of the set
                             "Yv 1 0 VAR v",         // VAR: left out
                             "Gg 1 0 1 0 GEN",       // GEN: left out
                             "Z1 1 0 50",
                             "Rm 1 0 1k MOD m",      // MOD: the nominal value
                             "Rt 1 0 TUN t",         // TUN: left out
                             "C1 1 0 1n",
                             "L1 1 0 PAR q"});
  c.yList[2].re = 1.0;
  c.yList[2].im = 2.0;
  c.lList[0].value = 1e-3;
  EXPECT_EQ(McadValueLines(c), (std::vector<std::string>{
                                   "Yr =  1.00000000000000E-0003;",
                                   "Yc =  1.00000000000000E-0003+%i*-2.00000000000000E-0003;",
                                   "Yp =  1.00000000000000E+0000+%i* 2.00000000000000E+0000;",
                                   "Z1 =  5.00000000000000E+0001;",
                                   "Rm =  1.00000000000000E+0003;",
                                   "C1 =  1.00000000000000E-0009;",
                                   "L1 =  1.00000000000000E-0003;",
                               }));
}

TEST_F(McadFilesTest, ConverterTablesOfEveryKind) {
  Task task;
  task.number = 1;
  task.frequencies = {1e3, 2e3};
  ConverterState conv;
  conv.x.name = "RX";
  conv.x.reciprocal = true;  // a resistor: shown as 1 / the conductance
  conv.y.name = "GY";
  conv.rconvResults = {{0.5, 2.0}, {-0.25, 4.0}};
  WriteMcadRconv(files, logs, task, conv);
  // SCONV: the trim value is never inverted, the generator RG is.
  conv.y.name = "RG";
  conv.y.reciprocal = true;
  conv.sconvResults = {{250.0, -1e-3}, {62.5, -4e-3}};
  WriteMcadSconv(files, logs, task, "t", conv);
  // The sensitivity tables: -Im(S) / Im(D) per point, a block per element.
  conv.sensHeading = "RX";
  conv.sensBlocks = {SensBlock{"R12", 'R', {{0.0, 1.0}, {9.0, -2.0}}}, SensBlock{"C1", 'C', {{5.0, 3.0}, {0.0, 0.0}}}};
  conv.referenceSens = {{0.0, -2.0}, {7.0, 4.0}};
  conv.trimSens = {{0.0, 4.0}, {0.0, -0.5}};
  WriteMcadGrSens(files, logs, task, conv);
  conv.sensHeading = "t";
  WriteMcadGsSens(files, logs, task, conv);

  std::vector<std::string> names, info;
  for (int k = 1; k <= 4; ++k) names.push_back(dir.File("_m/filter.m" + std::to_string(k)));
  const char* const openings[] = {"OPENING OUTPUT:", "OPENING MCAD SCONV:", "OPENING MCAD GR SENS:",
                                  "OPENING MCAD GS SENS:"};
  for (int k = 0; k < 4; ++k) {
    info.push_back(openings[k] + names[k]);
    info.push_back("CLOSING:" + names[k]);
  }
  EXPECT_EQ(logs.InfoLines(), info);
  // No task line, the full name, no parameters; EOF after RCONV and SCONV only.
  EXPECT_EQ(File("filter.m0"),
            "FILE: " + names[0] + "\n"
            "DATANAME: RCONV\n"
            "DATA: [1..2,1..3][F,RX,GY]\n"
            "EOF\n"
            "FILE: " + names[1] + "\n"
            "DATANAME: SCONV\n"
            "DATA: [1..2,1..3][F,t,RG]\n"
            "EOF\n"
            "FILE: " + names[2] + "\n"
            "DATANAME: SENS(RX)\n"
            "DATA: [1..2,1..2][F,S(RX)]|R12\n"
            "DATA: [3..4,1..2][F,S(RX)]|C1\n"
            "FILE: " + names[3] + "\n"
            "DATANAME: SENS(t)\n"
            "DATA: [1..2,1..2][F,S(t)]|R12\n"
            "DATA: [3..4,1..2][F,S(t)]|C1\n");
  EXPECT_EQ(File("filter.m1"),
            " 1.00000000000000E+0003   2.00000000000000E+0000   2.00000000000000E+0000\n"
            " 2.00000000000000E+0003  -4.00000000000000E+0000   4.00000000000000E+0000\n");
  EXPECT_EQ(File("filter.m2"),
            " 1.00000000000000E+0003   2.50000000000000E+0002  -1.00000000000000E+0003\n"
            " 2.00000000000000E+0003   6.25000000000000E+0001  -2.50000000000000E+0002\n");
  EXPECT_EQ(File("filter.m3"),
            " 1.00000000000000E+0003   5.00000000000000E-0001\n"
            " 2.00000000000000E+0003   5.00000000000000E-0001\n"
            " 1.00000000000000E+0003   1.50000000000000E+0000\n"
            " 2.00000000000000E+0003  -0.00000000000000E+0000\n");
  EXPECT_EQ(File("filter.m4"),
            " 1.00000000000000E+0003  -2.50000000000000E-0001\n"
            " 2.00000000000000E+0003  -4.00000000000000E+0000\n"
            " 1.00000000000000E+0003  -7.50000000000000E-0001\n"
            " 2.00000000000000E+0003   0.00000000000000E+0000\n");
}

TEST_F(McadFilesTest, FilesThatCannotBeOpenedAreError4) {
  McadEntry entry;
  entry.tables.push_back(Table({"F"}, {1.0}));
  // MCADDIR names a path below a plain file: the directory cannot be made.
  dir.Write("plain", "x");
  files.Reset(dir.File("filter.out"), "plain/_m");
  zeltest::ExpectFatal([&] { files.Write(entry, logs); }, 4);
  // Value files do not create the directory.
  Task task;
  task.number = 1;
  files.Reset(dir.File("filter.out"), "_m");
  zeltest::ExpectFatal([&] { files.WriteValues(task, {}, std::nullopt, logs); }, 4);
  EXPECT_FALSE(zeltest::FileExists(dir.File("_m")));
}

TEST(TextFile, FailedWritesAndClosesAreError6) {
  TextFile file;
  ASSERT_TRUE(file.Create("/dev/full"));
  // The write may be buffered: it fails at the latest when the file is closed.
  zeltest::ExpectFatal(
      [&] {
        file.WriteLine(std::string(1 << 16, 'x'));
        file.Close();
      },
      6);
  TextFile none;
  EXPECT_FALSE(none.Create("/no/such/dir/file"));
  zeltest::ExpectFatal([&] { none.WriteLine("x"); }, 6);
}

}  // namespace
}  // namespace zel
