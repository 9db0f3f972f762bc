// Fault probes: the commands that write or judge files, run with a fault
// made to strike at every point it can: each system call of a kind failing
// in turn (strace -e inject), each allocation failing in turn or all from it
// on (a preloaded shim), address-space limits from the smallest, signals at
// random moments. Whatever the fault, the run either ends exactly as an
// undisturbed run does, or reports a failure; and every name in the folder
// then holds what it held before or what the undisturbed run leaves there,
// and no other name is left: no damaged file, no temporary file, no new
// folder, and no success with a wrong output.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program_runner.h"

namespace {

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDirectory;
using testing_support::WriteFile;

const std::string Kit = LIVERYKIT_PATH;
const std::string Press = LIVERYPRESS_PATH;
const std::string Strace = "/usr/bin/strace";

// Every name under a folder with what it holds: a file's permission bits and
// bytes, "folder" for a folder.
using Tree = std::map<std::string, std::string>;

Tree Snapshot(const std::string& folder) {
  Tree tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = std::filesystem::relative(entry.path(), folder).string();
    if (entry.is_directory()) {
      tree[name + "/"] = "folder";
      continue;
    }
    const auto permissions = static_cast<unsigned>(entry.status().permissions());
    std::ostringstream held;
    held << std::oct << permissions << ":" << ReadFile(entry.path().string()).value_or("?");
    tree[name] = held.str();
  }
  return tree;
}

// Makes `folder` hold exactly what Snapshot gave.
void Restore(const std::string& folder, const Tree& tree) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::filesystem::remove_all(entry.path());
  }
  for (const auto& [name, held] : tree) {
    const std::string path = folder + "/" + name;
    if (name.ends_with("/")) {
      std::filesystem::create_directories(path);
      continue;
    }
    const std::size_t colon = held.find(':');
    WriteFile(path, held.substr(colon + 1));
    std::filesystem::permissions(
        path, static_cast<std::filesystem::perms>(std::stoul(held.substr(0, colon), nullptr, 8)));
  }
}

// True when every line of `lines` is a line of `all`, in the same order: a
// run whose notes on standard error could not all be written.
bool LinesWithin(const std::string& lines, const std::string& all) {
  std::size_t from = 0;
  std::istringstream given(lines);
  for (std::string line; std::getline(given, line);) {
    const std::size_t at = all.find(line + "\n", from);
    if (at == std::string::npos || (at > 0 && all[at - 1] != '\n')) {
      return false;
    }
    from = at + line.size() + 1;
  }
  return true;
}

// A command run in the probes' folder.
struct Scenario {
  std::string name;
  bool press = false;  // Liverypress, else Liverykit
  std::vector<std::string> arguments;
};

std::ostream& operator<<(std::ostream& out, const Scenario& scenario) {
  return out << scenario.name;
}

// What the folder holds before every run: the example's images and
// configuration, its skin, and an old skin, depfile, page and extracted
// image that the runs replace (the old skin with mode 0640, which a
// replaced skin keeps).
const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> scenarios = {
      {"press", true, {"blue.txt", "old"}},
      {"compile", false, {"compile", "--depfile", "old.d", "--phony", "blue.txt", "old"}},
      {"extract", false, {"extract", "--force", "blue.qbsk", "ex"}},
      {"extractNew", false, {"extract", "blue.qbsk", "new"}},
      {"preview", false, {"preview", "--force", "-o", "p.html", "blue.qbsk"}},
      {"init", false, {"init", "--force", "ex"}},
      {"initExample", false, {"init", "--example", "--force", "ex"}},
      {"initExampleNew", false, {"init", "--example", "new"}},
      {"check", false, {"check", "blue.qbsk"}},
      {"lint", false, {"lint", "blue.txt"}},
  };
  return scenarios;
}

class FaultProbeTest : public testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    if (testing_support::TestingWindowsPrograms()) {
      GTEST_SKIP() << "the probes fault Linux system calls, allocations and signals";
    }
    const std::string example = std::string(EXAMPLES_DIR) + "/blue";
    for (const auto& entry : std::filesystem::directory_iterator(example)) {
      std::filesystem::copy_file(entry.path(), dir / entry.path().filename().string());
    }
    ASSERT_EQ(Run(Press, {"blue.txt", "blue"}).out, "");
    ASSERT_EQ(Run(Press, {"blue.txt", "old"}).out, "");
    std::filesystem::permissions(dir / "old.qbsk", std::filesystem::perms(0640));
    WriteFile(dir / "old.d", "old rule\n");
    WriteFile(dir / "p.html", "old page\n");
    std::filesystem::create_directory(dir / "ex");
    WriteFile(dir / "ex/Break.png", "old image\n");
    before = Snapshot(dir.path());
  }

  RunResult Run(const std::string& program, const std::vector<std::string>& arguments,
                RunOptions options = {}) {
    options.workingDirectory = dir.path();
    return RunProgram(program, arguments, options);
  }

  // The scenario's program and arguments, behind `wrapper` (strace and its
  // options) when one is given.
  RunResult RunScenario(const std::vector<std::string>& wrapper = {}, RunOptions options = {}) {
    const Scenario& scenario = GetParam();
    std::vector<std::string> arguments = wrapper;
    if (!wrapper.empty()) {
      arguments.push_back(scenario.press ? Press : Kit);
    }
    arguments.insert(arguments.end(), scenario.arguments.begin(), scenario.arguments.end());
    if (wrapper.empty()) {
      return Run(scenario.press ? Press : Kit, scenario.arguments, options);
    }
    return Run(Strace, arguments, options);
  }

  // The undisturbed run, from the folder as it is before every run.
  void RunUndisturbed(const std::vector<std::string>& wrapper = {}, RunOptions options = {}) {
    Restore(dir.path(), before);
    undisturbed = RunScenario(wrapper, options);
    after = Snapshot(dir.path());
    ASSERT_EQ(undisturbed.signal, 0) << undisturbed.err;
  }

  // Checks a disturbed run, `what` naming its fault, against the undisturbed
  // one (see the top of this file). `mustFail`: the fault cannot be passed
  // over, so the run must report a failure.
  void ExpectSound(const RunResult& run, const std::string& what, bool mustFail = false) {
    SCOPED_TRACE(what);
    const Tree now = Snapshot(dir.path());
    const bool same = run.signal == 0 && run.exitStatus == undisturbed.exitStatus &&
                      run.out == undisturbed.out && LinesWithin(run.err, undisturbed.err);
    if (same && now == after && !mustFail) {
      return;
    }
    EXPECT_FALSE(same && run.err == undisturbed.err)
        << "a success with a wrong output, or a failure passed over";
    EXPECT_TRUE(run.signal != 0 || !run.out.empty() || !run.err.empty()) << "a silent failure";
    // Liverykit ends a failure with exit status 1: a finding more with 0 is
    // a failure passed over (Liverypress reports its failures with 0).
    if (!GetParam().press && run.signal == 0) {
      EXPECT_EQ(run.exitStatus, 1) << "out: " << run.out << "\nerr: " << run.err;
    }
    ExpectOldOrNew(now, run);
    // Only the renames one by one leave some new files with old ones.
    if (now != before && run.signal == 0) {
      EXPECT_TRUE(run.err.find("in place already") != std::string::npos ||
                  run.err.find("was compiled without it") != std::string::npos)
          << run.err;
    }
  }

  // Every name in `now` holds what it held before or what the undisturbed
  // run leaves there, and no other name is there.
  void ExpectOldOrNew(const Tree& now, const RunResult& run) {
    std::vector<std::string> names;
    for (const Tree* tree : std::initializer_list<const Tree*>{&before, &after, &now}) {
      for (const auto& [name, held] : *tree) {
        names.push_back(name);
      }
    }
    const auto held = [](const Tree& tree, const std::string& name) {
      const auto found = tree.find(name);
      return found == tree.end() ? std::optional<std::string>() : found->second;
    };
    for (const std::string& name : names) {
      const std::optional<std::string> is = held(now, name);
      const bool known = before.contains(name) || after.contains(name);
      EXPECT_TRUE(is == held(before, name) || is == held(after, name))
          << name
          << (!is     ? " is gone"
              : known ? " holds neither its old nor its new bytes"
                      : " is left")
          << "\nout: " << run.out << "\nerr: " << run.err;
    }
  }

  ScratchDirectory dir;
  Tree before;
  Tree after;
  RunResult undisturbed;
};

// One kind of system call failing with one error, at each of its calls in
// turn. mustFail: no call of that kind can fail unnoticed.
struct Fault {
  std::string call;
  std::string error;
  bool mustFail;
};

const std::vector<Fault>& FaultsFor(const std::string& scenario) {
  static const std::map<std::string, std::vector<Fault>> faults = {
      {"press",
       {{"openat", "EACCES", false},
        {"read", "EIO", true},
        {"newfstatat", "EIO", false},
        {"splice", "EIO", true},
        {"pwrite64", "ENOSPC", true},
        {"fchmod", "EPERM", true},
        {"rename", "EACCES", true},
        {"close", "EIO", false}}},
      {"compile",
       {{"openat", "EMFILE", false},
        {"read", "EIO", true},
        {"newfstatat", "EIO", false},
        {"write", "ENOSPC", true},
        {"fchmod", "EPERM", true},
        {"rename", "EACCES", true},
        {"close", "EIO", false}}},
      {"extract",
       {{"openat", "EACCES", false},
        {"pread64", "EIO", true},
        {"write", "ENOSPC", false},
        {"rename", "EACCES", true},
        {"newfstatat", "EIO", false}}},
      {"extractNew",
       {{"mkdir", "EACCES", true}, {"write", "ENOSPC", false}, {"rename", "EACCES", true}}},
      {"preview",
       {{"openat", "EACCES", false},
        {"pread64", "EIO", true},
        {"newfstatat", "EIO", false},
        {"write", "ENOSPC", true},
        {"fchmod", "EPERM", true},
        {"rename", "EACCES", true}}},
      {"init",
       {{"getdents64", "EIO", true},
        {"newfstatat", "EIO", false},
        {"openat", "EMFILE", false},
        {"write", "ENOSPC", false}}},
      {"initExample",
       {{"openat", "EACCES", false},
        {"read", "EIO", false},
        {"pread64", "EIO", true},
        {"write", "ENOSPC", false},
        {"rename", "EACCES", true},
        {"newfstatat", "EIO", false}}},
      {"initExampleNew",
       {{"mkdir", "EACCES", true}, {"write", "ENOSPC", false}, {"rename", "EACCES", true}}},
      {"check", {{"openat", "EMFILE", false}, {"pread64", "EIO", true}}},
      {"lint",
       {{"openat", "EMFILE", false},
        {"openat", "EIO", false},
        {"pread64", "EIO", true},
        {"pread64", "EACCES", true},
        {"read", "EIO", true},
        {"read", "EACCES", true},
        {"newfstatat", "EIO", false}}},
  };
  return faults.at(scenario);
}

// A system call in a run's trace: its name, and whether the program made it
// from main on.
struct Call {
  std::string name;
  bool fromMain = false;
};

// The system calls a run makes, in order. Those before main (the dynamic
// loader's, a sanitizer's start) are not faulted; main begins by ignoring
// SIGPIPE. Nor is a sanitizer's check that memory can be read, which writes
// it into a pipe of its own made just before without flags (the program's
// pipes are made close-on-exec).
std::vector<Call> CallsOf(const std::string& trace) {
  std::vector<Call> calls;
  bool fromMain = false;
  std::string probeWrite;  // "write(FD," into the pipe made by the call before, if any
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t paren = line.find('(');
    if (paren == std::string::npos || line.starts_with("+++") || line.starts_with("---")) {
      continue;
    }
    fromMain = fromMain || line.starts_with("rt_sigaction(SIGPIPE, {sa_handler=SIG_IGN");
    const bool probe = !probeWrite.empty() && line.starts_with(probeWrite);
    calls.push_back(Call{line.substr(0, paren), fromMain && !probe});
    probeWrite.clear();
    const std::size_t comma = line.find(", ");
    const std::size_t end = line.find("], 0)");
    if (line.starts_with("pipe2([") && comma != std::string::npos && end != std::string::npos &&
        comma < end) {
      probeWrite = "write(" + line.substr(comma + 2, end - comma - 2) + ",";
    }
  }
  return calls;
}

std::vector<std::string> StraceOptions() {
  return {"-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0"};
}

TEST_P(FaultProbeTest, EveryFailingSystemCallIsReported) {
  SKIP_UNLESS_POSIX(Strace);
  if (!Exists(Strace)) {
    GTEST_SKIP() << "strace is not installed";
  }
  const std::string trace = dir / "trace";
  std::vector<std::string> traced = StraceOptions();
  traced[1] = trace;
  RunUndisturbed(traced);
  const std::optional<std::string> calls = ReadFile(trace);
  ASSERT_TRUE(calls.has_value());
  std::filesystem::remove(trace);
  after.erase("trace");
  const std::vector<Call> made = CallsOf(*calls);
  int probes = 0;
  for (const Fault& fault : FaultsFor(GetParam().name)) {
    // strace counts every call of the kind, those before main included.
    int ordinal = 0;
    for (const Call& call : made) {
      if (call.name != fault.call || (++ordinal, !call.fromMain)) {
        continue;
      }
      Restore(dir.path(), before);
      std::vector<std::string> wrapper = StraceOptions();
      wrapper.insert(wrapper.end(), {"-e", "trace=" + fault.call, "-e",
                                     "inject=" + fault.call + ":error=" + fault.error +
                                         ":when=" + std::to_string(ordinal)});
      const RunResult run = RunScenario(wrapper);
      ExpectSound(run, fault.call + " " + fault.error + " at call " + std::to_string(ordinal),
                  fault.mustFail);
      ++probes;
    }
  }
  std::cout << GetParam().name << ": " << probes << " system calls faulted\n";
}

// Liverykit's commands only: Liverypress is linked statically, and nothing
// can be preloaded into it.
class AllocationFailureTest : public FaultProbeTest {};

TEST_P(AllocationFailureTest, MemoryExhaustionAtEveryAllocation) {
  const std::string count = dir / "count";
  RunOptions counting;
  counting.environment = {"LD_PRELOAD=" + std::string(ALLOCATION_FAILURE_PATH),
                          "LIVERYPRESS_ALLOCATION_COUNT=" + count};
  RunUndisturbed({}, counting);
  after.erase("count");
  const int allocations = std::stoi(ReadFile(count).value_or("0"));
  ASSERT_GT(allocations, 10);
  for (const std::string mode : {"", "+"}) {
    for (int at = 1; at <= allocations; ++at) {
      Restore(dir.path(), before);
      RunOptions options;
      options.environment = {"LD_PRELOAD=" + std::string(ALLOCATION_FAILURE_PATH),
                             "LIVERYPRESS_FAIL_ALLOCATION=" + std::to_string(at) + mode};
      const RunResult run = RunScenario({}, options);
      const std::string what = "allocation " + std::to_string(at) + mode;
      // Out of memory is said as such, never as a finding or another error,
      // after what was said before it (the notes after a finished extract).
      const std::string report = "Liverykit: out of memory\n";
      if (run.exitStatus == 1 && run.err.ends_with(report)) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(undisturbed.out.starts_with(run.out)) << run.out;
        EXPECT_TRUE(undisturbed.err.starts_with(run.err.substr(0, run.err.size() - report.size())))
            << run.err;
        ExpectOldOrNew(Snapshot(dir.path()), run);
        continue;
      }
      EXPECT_EQ(run.exitStatus, undisturbed.exitStatus) << what << ": " << run.err;
      EXPECT_EQ(run.out, undisturbed.out) << what;
      EXPECT_EQ(run.err, undisturbed.err) << what;
      EXPECT_TRUE(Snapshot(dir.path()) == after) << what << ": not the undisturbed run's files";
    }
  }
  std::cout << GetParam().name << ": " << allocations << " allocations failed in turn\n";
}

// From the smallest address space up: a run that starts at all either ends
// as the undisturbed run does or says that memory ran out, and once the
// program has started at some limit it starts at every larger one.
TEST_P(FaultProbeTest, MemoryExhaustionAtEveryAddressSpaceLimit) {
  SKIP_UNLESS_POSIX(AddressSpaceLimit);
  RunUndisturbed();
  const std::string report =
      GetParam().press ? "Liverypress: out of memory\n" : "Liverykit: out of memory\n";
  std::optional<std::int64_t> started;
  std::int64_t outOfMemory = 0;
  for (std::int64_t limit = 1 << 20; limit <= 8 << 20; limit += 32 << 10) {
    SCOPED_TRACE("address space " + std::to_string(limit));
    Restore(dir.path(), before);
    RunOptions options;
    options.addressSpaceLimit = limit;
    const RunResult run = RunScenario({}, options);
    // Not started: the loader or the C library's start could not map
    // what they need, before any of the program's code ran.
    const bool notStarted =
        run.exitStatus == 127 || run.signal != 0 ||
        (run.out.empty() && run.err.find("out of memory") == std::string::npos &&
         run.exitStatus != undisturbed.exitStatus);
    if (notStarted && !started) {
      EXPECT_TRUE(Snapshot(dir.path()) == before);
      continue;
    }
    started = started.value_or(limit);
    if (run.exitStatus == 1 && run.err == report) {
      ++outOfMemory;
      EXPECT_TRUE(Snapshot(dir.path()) == before) << "the folder changed";
      continue;
    }
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.exitStatus, undisturbed.exitStatus) << run.err;
    EXPECT_EQ(run.out, undisturbed.out);
    EXPECT_EQ(run.err, undisturbed.err);
    EXPECT_TRUE(Snapshot(dir.path()) == after) << "not the undisturbed run's files";
  }
  ASSERT_TRUE(started.has_value());
  std::cout << GetParam().name << ": starts with " << *started / 1024
            << " KiB of address space; out of memory at " << outOfMemory << " limits above\n";
}

// A signal at a random moment: the run ends by it or as the undisturbed
// run does, and leaves no temporary file.
// The commands that write files: Liverypress, extract and preview.
class InterruptedRunTest : public FaultProbeTest {};

TEST_P(InterruptedRunTest, InterruptedAtRandomMoments) {
  SKIP_UNLESS_POSIX(Signals);
  const Scenario& scenario = GetParam();
  const auto start = std::chrono::steady_clock::now();
  RunUndisturbed();
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  std::mt19937 random(20261224);
  std::uniform_int_distribution<long long> moment(0, took.count() * 3 / 2);
  int interrupted = 0;
  for (int round = 0; round < 200; ++round) {
    Restore(dir.path(), before);
    RunOptions options;
    const auto wait = std::chrono::microseconds(moment(random));
    options.whileRunning = [wait](int pid) {
      std::this_thread::sleep_for(wait);
      testing_support::SendSignal(pid, testing_support::Signal::Terminate);
    };
    const RunResult run = RunScenario({}, options);
    if (run.signal != 0) {
      ++interrupted;
      EXPECT_EQ(run.signal, testing_support::SignalNumber(testing_support::Signal::Terminate));
    }
    ExpectSound(run, "a signal after " + std::to_string(wait.count()) + " us");
  }
  std::cout << scenario.name << ": " << interrupted << " of 200 runs interrupted\n";
}

// A configuration without end (/dev/zero) or of more than 64 MiB is read
// by Liverykit's commands up to that bound, and refused with a message,
// while Liverypress reads it on as it always has. One of 64 MiB is read.
TEST(ConfigurationBoundTest, LiverykitReadsAConfigurationUpToItsBound) {
  ScratchDirectory dir;
  for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES_DIR "/blue")) {
    std::filesystem::copy_file(entry.path(), dir / entry.path().filename().string());
  }
  const std::string config = ReadFile(dir / "blue.txt").value();
  constexpr std::size_t Bound = 64 << 20;
  // Blank lines after the settings, which Liverypress passes over.
  WriteFile(dir / "big.txt", config + std::string(Bound + 1 - config.size(), '\n'));
  WriteFile(dir / "bound.txt", config + std::string(Bound - config.size(), '\n'));
  const bool devices = testing_support::CanCheck(testing_support::PosixOnly::DeviceNames);
  if (devices) {
    std::filesystem::create_symlink("/dev/zero", dir / "zero.txt");
  }
  const std::string tooLarge =
      " holds more than 64 MiB, more than Liverykit reads of a configuration";
  struct Case {
    bool press;
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
    bool device = false;
  };
  const Case cases[] = {
      {true, {"big.txt", "press"}, 0, "", ""},
      {false, {"compile", "big.txt", "big"}, 1, "", "big.txt: error: big.txt" + tooLarge + "\n"},
      {false,
       {"compile", "--strict", "big.txt", "big"},
       1,
       "",
       "big.txt: error: big.txt" + tooLarge + "\n"},
      {false, {"compile", "bound.txt", "bound"}, 0, "", ""},
      {false, {"lint", "big.txt"}, 1, "big.txt: error: big.txt" + tooLarge + "\n", ""},
      {false, {"lint", "bound.txt"}, 0, "bound.txt: ok\n", ""},
      {false, {"deps", "big.txt"}, 1, "", "Liverykit: big.txt" + tooLarge + "\n"},
      {false,
       {"compile", "zero.txt", "zero"},
       1,
       "",
       "zero.txt: error: zero.txt" + tooLarge + "\n",
       true},
      {false, {"deps", "zero.txt"}, 1, "", "Liverykit: zero.txt" + tooLarge + "\n", true},
  };
  for (const Case& c : cases) {
    if (c.device && !devices) {
      continue;
    }
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    RunOptions options;
    options.workingDirectory = dir.path();
    const RunResult run = RunProgram(c.press ? Press : Kit, c.arguments, options);
    EXPECT_EQ(run.exitStatus, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_TRUE(Exists(dir / "press.qbsk"));
  EXPECT_TRUE(Exists(dir / "bound.qbsk"));
  EXPECT_FALSE(Exists(dir / "big.qbsk"));
  EXPECT_FALSE(Exists(dir / "zero.qbsk"));
}

std::string ScenarioName(const testing::TestParamInfo<Scenario>& info) {
  return info.param.name;
}

// The scenarios whose names are given.
std::vector<Scenario> Only(const std::vector<std::string>& names) {
  std::vector<Scenario> chosen;
  for (const Scenario& scenario : Scenarios()) {
    if (std::find(names.begin(), names.end(), scenario.name) != names.end()) {
      chosen.push_back(scenario);
    }
  }
  return chosen;
}

INSTANTIATE_TEST_SUITE_P(Commands, FaultProbeTest, testing::ValuesIn(Scenarios()), ScenarioName);
INSTANTIATE_TEST_SUITE_P(Commands, AllocationFailureTest,
                         testing::ValuesIn(Only({"compile", "extract", "extractNew", "preview",
                                                 "init", "initExample", "initExampleNew", "check",
                                                 "lint"})),
                         ScenarioName);
INSTANTIATE_TEST_SUITE_P(Commands, InterruptedRunTest,
                         testing::ValuesIn(Only({"press", "extract", "preview", "initExample"})),
                         ScenarioName);

}  // namespace
