// The progress bar appears only where a person watches: standard error on a terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "Command.h"
#include "PsdWriter.h"
#include "TestFiles.h"

namespace {

using pelmor_test::TempDir;

struct TerminalRun {
  std::string terminal;  // what reached the terminal (standard error)
  std::string out;       // standard output, sent to a file
  int exitCode = -1;
};

// The child gets a new pseudo-terminal as its standard input, output and error, then points
// standard output at outFile. What the master side delivers is therefore standard error alone, and
// the caller can check the two streams apart.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, const std::string& outFile) {
  TerminalRun run;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    const int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    const std::string program = pelmor_cli_test::ProgramFolder() + "pelmor";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. The 127 shows up as exitCode, and _exit keeps the child from
    // running the test program's own exit handlers.
    _exit(127);
  }
  char buffer[4096];
  // The loop ends on 0 or on an error; Linux reports EIO once the child's side is closed. Reading
  // comes before waitpid, because a child blocked on a full terminal buffer would not exit.
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) run.terminal.append(buffer, size_t(n));
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and is reported as -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = pelmor_test::TextOf(pelmor_test::ReadBytes(outFile).value_or(pelmor_test::Bytes{}));
  return run;
}

TEST(Progress, BarOnTerminalOnlyAndNeverInTheOutput) {
  TempDir dir;
  pelmor_test::MakeDir(dir / "docs");
  for (int i = 0; i < 30; ++i) {
    pelmor_test::Psd psd;
    psd.width = psd.height = 64;
    psd.channels = 4;
    psd.planes = pelmor_test::PatternPlanes(64, 64, 4, uint32_t(i));
    pelmor_test::WriteBytes(dir / "docs" + "/d" + std::to_string(i) + ".psd", pelmor_test::EncodePsd(psd));
  }
  const auto shown = RunOnTerminal({"convert", "-j", "2", dir / "docs"}, dir / "out1.txt");
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_NE(shown.terminal.find("/30  "), std::string::npos) << shown.terminal;
  EXPECT_NE(shown.terminal.find("files/s"), std::string::npos) << shown.terminal;
  // The bar takes its line away when the work is done.
  ASSERT_FALSE(shown.terminal.empty());
  EXPECT_EQ(shown.terminal.back(), '\r');

  const auto quiet = RunOnTerminal({"convert", "--quiet", "-j", "2", dir / "docs"}, dir / "out2.txt");
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.terminal, "");
  // Every file converted: -q leaves the summary alone.
  ASSERT_EQ(pelmor_cli_test::Lines(quiet.out).size(), 1u);
  EXPECT_EQ(pelmor_cli_test::Lines(quiet.out)[0], pelmor_cli_test::Lines(shown.out).back());
  EXPECT_EQ(pelmor_cli_test::Lines(shown.out).size(), 31u);
}

// A folder of kDocs documents of side x side.
void MakeDocuments(const std::string& folder, int count, uint32_t side) {
  pelmor_test::MakeDir(folder);
  for (int i = 0; i < count; ++i) {
    pelmor_test::Psd psd;
    psd.width = psd.height = side;
    psd.channels = 4;
    psd.planes = pelmor_test::PatternPlanes(side, side, 4, uint32_t(i));
    char name[32];
    std::snprintf(name, sizeof name, "/d%03d.psd", i);
    pelmor_test::WriteBytes(folder + name, pelmor_test::EncodePsd(psd));
  }
}

// Starts pelmor convert -j 2 on folder with its output in outFile.
pid_t StartConvert(const std::string& folder, const std::string& outFile) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    const std::string program = pelmor_cli_test::ProgramFolder() + "pelmor";
    execl(program.c_str(), program.c_str(), "convert", "-j", "2", folder.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

void AwaitFirstLine(const std::string& outFile) {
  for (int i = 0; i < 2000 && pelmor_test::ReadBytes(outFile).value_or(pelmor_test::Bytes{}).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::vector<std::string> TemporaryFiles(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& name : pelmor_test::ListDir(folder))
    if (name.find("~pelmor") != std::string::npos) found.push_back(name);
  return found;
}

TEST(Interrupt, EachSignalFinishesTheFilesUnderWayAndBeginsNoOther) {
  constexpr int kDocs = 600;
  const std::pair<int, int> cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& [signal, exitCode] : cases) {
    SCOPED_TRACE(signal);
    TempDir dir;
    MakeDocuments(dir / "docs", kDocs, 128);
    const std::string outFile = dir / "out.txt";
    const pid_t pid = StartConvert(dir / "docs", outFile);
    AwaitFirstLine(outFile);
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), exitCode);

    const auto lines =
        pelmor_cli_test::Lines(pelmor_test::TextOf(pelmor_test::ReadBytes(outFile).value_or(pelmor_test::Bytes{})));
    ASSERT_GE(lines.size(), 2u);
    ASSERT_LT(lines.size(), size_t{kDocs} + 1);
    const size_t reported = lines.size() - 1;
    EXPECT_EQ(lines.back(), "Interrupted: " + std::to_string(reported) + " converted, 0 errors, " +
                                std::to_string(kDocs - reported) + " not started");
    // Every texture written is complete and reported; nothing half made is left behind.
    size_t textures = 0;
    for (const std::string& name : pelmor_test::ListDir(dir / "docs")) {
      if (name.size() > 4 && name.substr(name.size() - 4) == ".raw") {
        ++textures;
        EXPECT_EQ(pelmor_test::ReadBytes(dir / "docs" + "/" + name)->size(), 16u + 4 * 21845) << name;
      }
    }
    EXPECT_EQ(textures, reported);
    EXPECT_EQ(TemporaryFiles(dir / "docs"), std::vector<std::string>{});
  }
}

// A second Ctrl+C gives up the files under way: their temporary files go with them.
TEST(Interrupt, SecondCtrlCLeavesNoTemporaryFile) {
  TempDir dir;
  MakeDocuments(dir / "docs", 8, 2048);
  const std::string outFile = dir / "out.txt";
  const pid_t pid = StartConvert(dir / "docs", outFile);
  // Wait until a conversion has its temporary file, then interrupt twice.
  for (int i = 0; i < 5000 && TemporaryFiles(dir / "docs").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(TemporaryFiles(dir / "docs").empty());
  kill(pid, SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal";
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(TemporaryFiles(dir / "docs"), std::vector<std::string>{});
}

}  // namespace
