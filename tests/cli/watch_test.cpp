// pelmor watch, driven by real file writes, renames and partial writes, each wait bounded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "Command.h"
#include "PsdWriter.h"
#include "TestFiles.h"

namespace {

using pelmor_test::Bytes;
using pelmor_test::TempDir;

Bytes Document(uint32_t side, uint32_t seed) {
  pelmor_test::Psd psd;
  psd.width = psd.height = side;
  psd.channels = 4;
  psd.planes = pelmor_test::PatternPlanes(side, side, 4, seed);
  return pelmor_test::EncodePsd(psd);
}

class Watch {
 public:
  Watch(const std::vector<std::string>& args, const std::string& outFile) : outFile_(outFile) {
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
      close(fd);
      const std::string program = pelmor_cli_test::ProgramFolder() + "pelmor";
      std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("watch")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    EXPECT_TRUE(AwaitLines(1)) << Output();
  }
  ~Watch() {
    if (pid_ > 0) Stop();
  }

  std::string Output() const {
    return pelmor_test::TextOf(pelmor_test::ReadBytes(outFile_).value_or(Bytes{}));
  }
  std::vector<std::string> Lines() const { return pelmor_cli_test::Lines(Output()); }
  // Waits (at most 10 s) until there are count lines.
  bool AwaitLines(size_t count) const {
    for (int i = 0; i < 1000; ++i) {
      if (Lines().size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Ctrl+C; the exit code.
  int Stop() {
    kill(pid_, SIGINT);
    return Ended();
  }
  void Interrupt() const { kill(pid_, SIGINT); }
  // Waits for the end; the exit code.
  int Ended() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string outFile_;
  pid_t pid_ = -1;
};

// "path: Done (0.01 s)" without its time.
std::string Untimed(const std::string& line) { return line.substr(0, line.rfind(" (")); }

TEST(Watch, ConvertsEachSaveOnceItIsComplete) {
  for (const bool poll : {false, true}) {
    SCOPED_TRACE(poll ? "polling" : "notified");
    TempDir dir;
    pelmor_test::MakeDir(dir / "art");
    const std::string art = dir / "art";
    const std::string sep(1, pelmor_test::kSep);
    pelmor_test::WriteBytes(art + sep + "old.psd", Document(8, 9));  // there before: left alone
    std::vector<std::string> args = {"--settle", "300", "-o", dir / "out", art};
    if (poll) args.insert(args.begin(), "--poll");
    Watch watch(args, dir / "watch.txt");

    // Written in one go.
    pelmor_test::WriteBytes(art + sep + "a.psd", Document(64, 1));
    ASSERT_TRUE(watch.AwaitLines(2)) << watch.Output();
    EXPECT_EQ(Untimed(watch.Lines()[1]), art + sep + "a.psd: Done");
    EXPECT_TRUE(pelmor_test::Exists(dir / "out" + sep + "a.raw"));

    // An editor's save: a temporary file renamed over the document.
    pelmor_test::WriteBytes(art + sep + "~b.tmp", Document(32, 2));
    ASSERT_EQ(std::rename((art + sep + "~b.tmp").c_str(), (art + sep + "b.psd").c_str()), 0);
    ASSERT_TRUE(watch.AwaitLines(3)) << watch.Output();
    EXPECT_EQ(Untimed(watch.Lines()[2]), art + sep + "b.psd: Done");

    // Renamed before it settled: converted under its new name only, the old one no error.
    pelmor_test::WriteBytes(art + sep + "d.psd", Document(16, 4));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(std::rename((art + sep + "d.psd").c_str(), (art + sep + "e.psd").c_str()), 0);
    ASSERT_TRUE(watch.AwaitLines(4)) << watch.Output();
    EXPECT_EQ(Untimed(watch.Lines()[3]), art + sep + "e.psd: Done");

    // Written in two parts with a pause shorter than the settle time: converted once, whole.
    const Bytes c = Document(128, 3);
    {
      std::FILE* f = std::fopen((art + sep + "c.psd").c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(c.data(), 1, c.size() / 2, f);
      std::fflush(f);
      std::this_thread::sleep_for(std::chrono::milliseconds(120));
      std::fwrite(c.data() + c.size() / 2, 1, c.size() - c.size() / 2, f);
      std::fclose(f);
    }
    ASSERT_TRUE(watch.AwaitLines(5)) << watch.Output();
    EXPECT_EQ(Untimed(watch.Lines()[4]), art + sep + "c.psd: Done");
    // Nothing more comes of it, nor of the textures written.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    EXPECT_EQ(watch.Lines().size(), 5u) << watch.Output();

    EXPECT_EQ(watch.Stop(), 0);
    const auto lines = watch.Lines();
    ASSERT_EQ(lines.size(), 6u) << watch.Output();
    EXPECT_EQ(lines[5], "Stopped watching: 4 converted, 0 errors");
    EXPECT_FALSE(pelmor_test::Exists(dir / "out" + sep + "old.raw"));
    EXPECT_FALSE(pelmor_test::Exists(art + sep + "a.raw"));
  }
}

TEST(Watch, OnlyFolders) {
  TempDir dir;
  pelmor_test::WriteBytes(dir / "a.psd", Document(4, 1));
  const auto o = pelmor_cli_test::RunPelmor({"watch", dir / "a.psd"});
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_NE(o.err.find("is not a folder"), std::string::npos) << o.err;
}

// A run killed in the middle of a texture leaves its temporary file; the watch removes
// those in the folders it writes to: at its start where documents are, else at the first
// texture there.
TEST(Watch, RemovesTemporaryFilesOfKilledRuns) {
  TempDir dir;
  const std::string sep(1, pelmor_test::kSep);
  const std::string killed = "~pelmor-7ffffff0-00000001-0.tmp";
  pelmor_test::MakeDir(dir / "art");
  pelmor_test::MakeDir(dir / "out");
  pelmor_test::MakeDir(dir / "out" + sep + "new");
  pelmor_test::WriteBytes(dir / "art" + sep + "old.psd", Document(8, 9));
  pelmor_test::WriteBytes(dir / "out" + sep + killed, Bytes(100));
  pelmor_test::WriteBytes(dir / "out" + sep + "new" + sep + killed, Bytes(100));
  Watch watch({"-r", "-o", dir / "out", dir / "art"}, dir / "watch.txt");
  ASSERT_TRUE(watch.AwaitLines(2)) << watch.Output();
  EXPECT_EQ(watch.Lines()[0], "pelmor: removed 1 temporary file left by a run that was killed");
  EXPECT_FALSE(pelmor_test::Exists(dir / "out" + sep + killed));
  EXPECT_TRUE(pelmor_test::Exists(dir / "out" + sep + "new" + sep + killed));

  pelmor_test::MakeDir(dir / "art" + sep + "new");
  pelmor_test::WriteBytes(dir / "art" + sep + "new" + sep + "a.psd", Document(8, 1));
  ASSERT_TRUE(watch.AwaitLines(4)) << watch.Output();
  EXPECT_EQ(watch.Lines()[2], "pelmor: removed 1 temporary file left by a run that was killed");
  EXPECT_EQ(Untimed(watch.Lines()[3]), dir / "art" + sep + "new" + sep + "a.psd: Done");
  EXPECT_FALSE(pelmor_test::Exists(dir / "out" + sep + "new" + sep + killed));
  EXPECT_EQ(watch.Stop(), 0);
}

// A second Ctrl+C gives up the conversion under way at once: exit 130, its temporary file
// gone, no texture.
TEST(Watch, SecondCtrlCGivesUpTheConversionUnderWay) {
  TempDir dir;
  pelmor_test::MakeDir(dir / "art");
  const std::string sep(1, pelmor_test::kSep);
  Watch watch({"--settle", "50", "--quality", dir / "art"}, dir / "watch.txt");
  pelmor_test::WriteBytes(dir / "art" + sep + "big.psd", Document(4096, 5));
  const auto temporary = [&] {
    for (const std::string& name : pelmor_test::ListDir(dir / "art"))
      if (name.rfind("~pelmor-", 0) == 0) return true;
    return false;
  };
  for (int i = 0; i < 10000 && !temporary(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(temporary()) << watch.Output();
  watch.Interrupt();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  watch.Interrupt();
  EXPECT_EQ(watch.Ended(), 130) << watch.Output();
  EXPECT_EQ(pelmor_test::ListDir(dir / "art"), std::vector<std::string>{"big.psd"});
}

}  // namespace
