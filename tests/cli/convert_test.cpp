// pelmor convert, driven as a build script drives it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>

#include "Command.h"
#include "PsdWriter.h"
#include "TestFiles.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

using pelmor_cli_test::Lines;
using pelmor_cli_test::RunPelmor;
using pelmor_test::Bytes;
using pelmor_test::kSep;
using pelmor_test::TempDir;

// Builds a document in memory from its four arguments alone. Tests call it again with the same
// values to get back the planes they wrote and work out the expected texture, so nothing random
// may enter here. The seed also picks the compression: 1 gives 1 and 2 gives 0, so a tree with
// consecutive seeds holds both kinds.
pelmor_test::Psd Document(uint32_t w, uint32_t h, uint16_t channels, uint32_t seed) {
  pelmor_test::Psd psd;
  psd.width = w;
  psd.height = h;
  psd.channels = channels;
  psd.compression = seed % 2;  // raw and PackBits alike
  psd.planes = pelmor_test::PatternPlanes(w, h, channels, seed);
  return psd;
}

// The path is used as it stands, so a real document can be put under a name such as image.dat or
// psd.txt to test how names are judged apart from contents.
void WriteDocument(const std::string& path, uint32_t w, uint32_t h, uint16_t channels, uint32_t seed) {
  pelmor_test::WriteBytes(path, pelmor_test::EncodePsd(Document(w, h, channels, seed)));
}

// Puts the platform's separator between the parts, so the result can be compared with the paths
// pelmor prints. No separator is added while the result is still empty: {"r", "a", "x.psd"} gives
// r/a/x.psd on Linux, without a leading slash.
std::string Join(std::initializer_list<std::string> parts) {
  std::string p;
  for (const std::string& part : parts) p += (p.empty() ? "" : std::string(1, kSep)) + part;
  return p;
}

// A folder with documents of every outcome, names in mixed case, and two levels below it.
void MakeMixedTree(const std::string& root) {
  // The size, channels and seed of b.psd are repeated in the walk test, which rebuilds the
  // document to check b.raw. Change both together. The lines expected for this level are in
  // MixedTopLevel and must follow any file added or removed here.
  WriteDocument(Join({root, "b.psd"}), 8, 4, 4, 1);
  WriteDocument(Join({root, "A.PSD"}), 4, 4, 3, 2);
  WriteDocument(Join({root, "c.Psd"}), 2, 2, 3, 3);
  WriteDocument(Join({root, "c.psd.bak"}), 2, 2, 3, 3);      // a backup, not a document
  WriteDocument(Join({root, "notes.psd.txt"}), 2, 2, 3, 3);  // the same
  pelmor_test::WriteBytes(Join({root, "notes.txt"}), Bytes{'h', 'i'});
  // Five bytes that are no image header, so the file is taken for its name and then refused for
  // its contents.
  pelmor_test::WriteBytes(Join({root, "bad.psd"}), Bytes{'h', 'e', 'l', 'l', 'o'});
  WriteDocument(Join({root, "psd.txt"}), 2, 2, 3, 4);  // no ".psd": skipped
  // Size and channel count are acceptable, 4 x 4 with four planes, which leaves the colour mode as
  // the one thing to refuse.
  pelmor_test::Psd cmyk = Document(4, 4, 4, 5);
  cmyk.mode = 4;  // refused: colour management is not the command's job
  pelmor_test::WriteBytes(Join({root, "cmyk.psd"}), pelmor_test::EncodePsd(cmyk));
  // Height 4 is a power of two and width 6 is not, so a single wrong side must be enough for the
  // refusal.
  pelmor_test::Psd npot = Document(6, 4, 3, 6);
  pelmor_test::WriteBytes(Join({root, "npot.psd"}), pelmor_test::EncodePsd(npot));
  pelmor_test::MakeDir(Join({root, "Sub"}));
  // The two folders differ in the case of their first letter, and alpha has no document of its
  // own, just a folder that has one. This tests the order of folders and the descent through one
  // that yields nothing itself.
  WriteDocument(Join({root, "Sub", "x.psd"}), 16, 16, 4, 7);
  pelmor_test::MakeDir(Join({root, "alpha"}));
  pelmor_test::MakeDir(Join({root, "alpha", "deep"}));
  WriteDocument(Join({root, "alpha", "deep", "z.psd"}), 1, 1, 4, 8);
}

std::vector<std::string> MixedTopLevel(const std::string& root) {
  return {
      Join({root, "A.PSD"}) + ": Done",
      Join({root, "b.psd"}) + ": Done",
      Join({root, "bad.psd"}) + ": not a PSD, PSB, PNG, TGA, BMP or JPEG file",
      Join({root, "c.Psd"}) + ": Done",
      Join({root, "cmyk.psd"}) + ": CMYK documents are not read (convert it to RGB)",
      Join({root, "npot.psd"}) + ": 6 x 4 is not a power of two in both directions (try --resize nearest)",
  };
}

TEST(Convert, WalksFoldersInNameOrderAndReportsEveryFile) {
  TempDir dir;
  MakeMixedTree(dir.Path());
  const auto o = RunPelmor({"convert", "-r", "-j", "1", dir.Path()});
  std::vector<std::string> expected = MixedTopLevel(dir.Path());
  // A folder's own files come before those of its subfolders, and alpha comes before Sub because
  // case is ignored; plain byte order would put Sub first. With these two the summary counts 3 + 2
  // = 5 conversions.
  expected.push_back(Join({dir.Path(), "alpha", "deep", "z.psd"}) + ": Done");
  expected.push_back(Join({dir.Path(), "Sub", "x.psd"}) + ": Done");
  expected.push_back("Processing Complete: 5 converted, 3 errors");
  EXPECT_EQ(Lines(o.out), expected);
  // One failed file is enough for exit code 1, although the others were converted and the walk
  // went on to its end.
  EXPECT_EQ(o.exitCode, 1);
  // RunPelmor sends standard error to a file, so the program finds no terminal there.
  EXPECT_EQ(o.err, "") << "no progress bar when standard error is not a terminal";

  // What was written is the converter's texture for that document.
  const pelmor_test::Psd b = Document(8, 4, 4, 1);
  EXPECT_EQ(pelmor_test::ReadBytes(Join({dir.Path(), "b.raw"})),
            pelmor_test::ExpectedRaw(b.width, b.height, b.channels, b.planes));
  EXPECT_TRUE(pelmor_test::Exists(Join({dir.Path(), "c.raw"})));
  // These names are what the skipped files would have produced if their last extension had been
  // replaced: c.psd.bak gives c.psd.raw, notes.psd.txt gives notes.psd.raw and psd.txt gives
  // psd.raw. The check after them is of another kind: bad.psd was tried, and a failure must leave
  // no texture.
  EXPECT_FALSE(pelmor_test::Exists(Join({dir.Path(), "c.psd.raw"})));
  EXPECT_FALSE(pelmor_test::Exists(Join({dir.Path(), "notes.psd.raw"})));
  EXPECT_FALSE(pelmor_test::Exists(Join({dir.Path(), "psd.raw"})));
  EXPECT_FALSE(pelmor_test::Exists(Join({dir.Path(), "bad.raw"})));
}

TEST(Convert, WithoutRecursiveOnlyTheFolderItself) {
  TempDir dir;
  MakeMixedTree(dir.Path());
  // The first word being a path means convert.
  const auto o = RunPelmor({dir.Path(), "-j", "3"});
  // Three jobs may finish in any order, yet the lines are expected in name order, as with one job.
  std::vector<std::string> expected = MixedTopLevel(dir.Path());
  expected.push_back("Processing Complete: 3 converted, 3 errors");
  EXPECT_EQ(Lines(o.out), expected);
  EXPECT_FALSE(pelmor_test::Exists(Join({dir.Path(), "Sub", "x.raw"})));
}

TEST(Convert, FilesAreTakenAsGivenInArgumentOrder) {
  TempDir dir;
  WriteDocument(dir / "image.dat", 4, 2, 4, 1);
  WriteDocument(dir / "second.psd", 2, 2, 3, 2);
  // The arguments are in the reverse of name order, so sorting them would be noticed. image.dat
  // would be passed over in a folder walk for its extension, but a file named outright is accepted
  // for its contents.
  const auto o = RunPelmor({"convert", dir / "second.psd", dir / "image.dat"});
  EXPECT_EQ(Lines(o.out), (std::vector<std::string>{dir / "second.psd" + ": Done", dir / "image.dat" + ": Done",
                                                    "Processing Complete: 2 converted, 0 errors"}));
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_TRUE(pelmor_test::Exists(dir / "image.raw"));
  EXPECT_TRUE(pelmor_test::Exists(dir / "image.gas"));
}

TEST(Convert, ExcludedFilesAndFoldersAreLeftOut) {
  TempDir dir;
  MakeMixedTree(dir.Path());
  const auto o = RunPelmor({"convert", "-r", "-j", "1", "--exclude", "bad.psd", "--exclude", "cmyk.psd",
                            "--exclude", "npot*", "--exclude", "alpha/**", dir.Path()});
  EXPECT_EQ(Lines(o.out), (std::vector<std::string>{Join({dir.Path(), "A.PSD"}) + ": Done",
                                                    Join({dir.Path(), "b.psd"}) + ": Done",
                                                    Join({dir.Path(), "c.Psd"}) + ": Done",
                                                    Join({dir.Path(), "Sub", "x.psd"}) + ": Done",
                                                    "Processing Complete: 4 converted, 0 errors"}));
  EXPECT_EQ(o.exitCode, 0);
}

TEST(Convert, AFileNamedTwiceIsConvertedOnce) {
  TempDir dir;
  WriteDocument(dir / "a.psd", 4, 4, 4, 1);
  const std::string dotted = Join({dir.Path(), ".", "a.psd"});
  // Three ways to the same document: its name, the folder that holds it, and a path with a "." in
  // the middle. They must be recognised as one file before the jobs start, or several of the four
  // jobs could write a.raw at once. The line printed uses the first spelling given.
  const auto o = RunPelmor({"convert", dir / "a.psd", dir.Path(), dotted, "-j", "4"});
  EXPECT_EQ(Lines(o.out), (std::vector<std::string>{dir / "a.psd" + ": Done", "Processing Complete: 1 converted, 0 errors"}));
  EXPECT_EQ(o.exitCode, 0);
}

// Makes a name of the form pelmor gives its temporary files, with the process id as eight
// hexadecimal digits: 0x7ffffff0 gives ~pelmor-7ffffff0-00000001-0.tmp. The id is how a later run
// tells whether the owner is still alive, so the form must match the program's exactly. The 31
// characters fit well within the buffer.
std::string TemporaryName(uint32_t process) {
  char name[64];
  std::snprintf(name, sizeof name, "~pelmor-%08x-00000001-0.tmp", process);
  return name;
}

TEST(Convert, TemporaryFilesOfKilledRunsAreRemovedOnce) {
  TempDir dir;
  pelmor_test::MakeDir(dir / "sub");
  WriteDocument(dir / "a.psd", 4, 4, 4, 1);
  WriteDocument(Join({dir.Path(), "sub", "b.psd"}), 4, 4, 4, 2);
#if defined(_WIN32)
  // The test's own process serves as the run under way: it is certain to be alive while pelmor
  // looks.
  const uint32_t running = GetCurrentProcessId();
#else
  const uint32_t running = static_cast<uint32_t>(getpid());
#endif
  // This id lies far above the highest one Linux hands out, so no live process there can have it
  // by chance.
  const std::string dead = TemporaryName(0x7ffffff0);
  pelmor_test::WriteBytes(dir / dead, Bytes(100));
  // The second leftover is in the subfolder, so the count of 2 in the message is reached only if
  // the cleaning follows the recursive walk.
  pelmor_test::WriteBytes(Join({dir.Path(), "sub", TemporaryName(0x7ffffff1)}), Bytes(100));
  pelmor_test::WriteBytes(dir / TemporaryName(running), Bytes(100));  // a run under way keeps its own
  pelmor_test::WriteBytes(dir / "~pelmor-notes.tmp", Bytes(1));        // not the converter's

  const auto o = RunPelmor({"convert", "-r", dir.Path()});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.err, "pelmor: removed 2 temporary files left by a run that was killed\n");
  EXPECT_FALSE(pelmor_test::Exists(dir / dead));
  EXPECT_TRUE(pelmor_test::Exists(dir / TemporaryName(running)));
  EXPECT_TRUE(pelmor_test::Exists(dir / "~pelmor-notes.tmp"));
  // The second run finds the two files that must stay and nothing to remove, so it must say
  // nothing. It would repeat the message if kept files were counted.
  EXPECT_EQ(RunPelmor({"convert", "-r", dir.Path()}).err, "");
}

#if defined(_WIN32)
// cmd.exe leaves * and ? to the program: they are expanded as a POSIX shell would.
TEST(Convert, WildcardsAreExpandedOnWindows) {
  TempDir dir;
  WriteDocument(dir / "b.psd", 4, 4, 4, 1);
  WriteDocument(dir / "A.psd", 4, 4, 4, 2);
  WriteDocument(dir / "c1.psd", 4, 4, 4, 3);
  WriteDocument(dir / ".hidden.psd", 4, 4, 4, 4);
  // c1.psd matches the first two patterns and must be converted once. The hidden file ends in .psd
  // too, but a leading * does not match a name that starts with a dot.
  const auto o = RunPelmor({"convert", "-j", "1", dir / "*.psd", dir / "c?.psd", dir / "none*.psd"});
  const auto lines = Lines(o.out);
  // The size has to be asserted first, because the checks below index the lines directly.
  ASSERT_EQ(lines.size(), 5u) << o.out;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
            (std::vector<std::string>{dir / "A.psd" + ": Done", dir / "b.psd" + ": Done", dir / "c1.psd" + ": Done"}));
  // A find result of 0 means the line starts with the pattern itself. The wording of the error
  // after it is left open.
  EXPECT_EQ(lines[3].find(dir / "none*.psd: "), 0u) << "a pattern that matches nothing stays as it is";
  EXPECT_EQ(lines[4], "Processing Complete: 3 converted, 1 errors");
  EXPECT_FALSE(pelmor_test::Exists(dir / ".hidden.raw"));
}
#endif

TEST(Convert, FailuresNameTheFileAndSayWhatIsWrong) {
  TempDir dir;
  pelmor_test::Psd truncated = Document(8, 8, 4, 1);
  Bytes bytes = pelmor_test::EncodePsd(truncated);
  // The header stays whole and the loss falls at the end of the image data. The message must give
  // both lengths: where the file now ends, bytes.size(), and where the data should have ended, 10
  // bytes further on.
  bytes.resize(bytes.size() - 10);
  pelmor_test::WriteBytes(dir / "short.psd", bytes);
  const std::string missingFile = dir / "missing.psd";
  const std::string missingFolder = Join({dir.Path(), "nowhere", "x.psd"});
  // A missing file in a folder that exists and a file whose folder is missing must be told apart,
  // since the cure differs. Neither may stop the run before short.psd is reached.
  const auto o = RunPelmor({"convert", missingFile, missingFolder, dir / "short.psd"});
  EXPECT_EQ(Lines(o.out),
            (std::vector<std::string>{missingFile + ": file not found",
                                      missingFolder + ": folder not found",
                                      dir / "short.psd" + ": file is cut short: its image data ends at byte " +
                                          std::to_string(bytes.size()) + " of " + std::to_string(bytes.size() + 10),
                                      "Processing Complete: 0 converted, 3 errors"}));
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_FALSE(pelmor_test::Exists(dir / "short.raw"));
  // The JSON output carries a short reason word beside the message, so a script can test for it
  // without parsing the sentence.
  const auto json = RunPelmor({"convert", "--json", dir / "short.psd"});
  EXPECT_EQ(nlohmann::json::parse(Lines(json.out).at(0))["reason"], "truncated");
}

// Every file's bytes below root, by path relative to it.
std::map<std::string, Bytes> Snapshot(const std::string& root, const std::string& relative = "") {
  // Calls itself for each subfolder and merges the results; keys cannot clash because they are
  // paths relative to the same root. Folders get no entry of their own, so an empty one goes
  // unnoticed when two snapshots are compared. A file that cannot be read counts as empty rather
  // than ending the test.
  std::map<std::string, Bytes> files;
  const std::string folder = relative.empty() ? root : root + kSep + relative;
  for (const std::string& name : pelmor_test::ListDir(folder)) {
    const std::string rel = relative.empty() ? name : relative + kSep + name;
    if (std::filesystem::is_directory(root + kSep + rel))
      files.merge(Snapshot(root, rel));
    else
      files[rel] = pelmor_test::ReadBytes(root + kSep + rel).value_or(Bytes{});
  }
  return files;
}

// Deletes the files that are not in the earlier snapshot. It does not restore a source that was
// overwritten and leaves new folders in place, so a caller that needs the old state must compare
// again afterwards.
void RemoveOutputs(const std::string& root, const std::map<std::string, Bytes>& before) {
  for (const auto& [rel, bytes] : Snapshot(root))
    if (!before.count(rel)) std::remove((root + kSep + rel).c_str());
}

TEST(Convert, ParallelRunPrintsAndWritesExactlyWhatOneJobDoes) {
  TempDir dir;
  uint32_t seed = 1;
  // The empty name stands for the top folder itself, and "a" has to come before "a/deep" so that
  // the parent exists. B between a and c makes the order depend on case being ignored.
  for (const char* folder : {"", "a", "B", "c", "a/deep"}) {
    std::string f = dir.Path();
    if (*folder) {
      std::string rel = folder;
      for (char& ch : rel)
        if (ch == '/') ch = kSep;
      f += kSep + rel;
      pelmor_test::MakeDir(f);
    }
    for (int i = 0; i < 12; ++i, ++seed) {
      // Sides run from 1 to 64 with the height twice the width, so jobs finish at very different
      // times and a wrong output order shows. Seed 6, for example, gives 64 x 128 with three
      // channels. Since i % 3 is 0 for 0, 3, 6 and 9, four documents in each folder have the upper
      // case extension.
      const uint32_t side = 1u << (seed % 7);
      WriteDocument(f + kSep + "doc" + std::to_string(i) + (i % 3 ? ".psd" : ".PSD"), side, side * 2, 3 + seed % 2, seed);
    }
    // Four bytes of signature and nothing after it: the file looks like a document and then fails,
    // so error lines have to keep their place among the parallel jobs too.
    pelmor_test::WriteBytes(f + kSep + "broken.psd", Bytes{'8', 'B', 'P', 'S'});
    // same.psd2 does not end in .psd: no document, so same.raw is same.psd's.
    WriteDocument(f + kSep + "same.psd", 4, 4, 4, seed++);
    WriteDocument(f + kSep + "same.psd2", 8, 8, 4, seed++);
  }
  const auto sources = Snapshot(dir.Path());

  const auto one = RunPelmor({"convert", "-r", "-j", "1", dir.Path()});
  const auto serial = Snapshot(dir.Path());
  // Each run must start from the same tree, or it would meet the textures of the run before. The
  // assertion that follows also proves that pelmor left the documents themselves unchanged.
  RemoveOutputs(dir.Path(), sources);
  ASSERT_EQ(Snapshot(dir.Path()), sources);
  const auto eight = RunPelmor({"convert", "-r", "-j", "8", dir.Path()});
  const auto parallel = Snapshot(dir.Path());
  RemoveOutputs(dir.Path(), sources);
  // Within 1 MiB the jobs take turns (every document here needs more than that: each runs alone).
  const auto queued = RunPelmor({"convert", "-r", "-j", "8", "--memory", "1", dir.Path()});
  const auto withinMemory = Snapshot(dir.Path());

  // A folder gives 14 lines: twelve numbered documents, broken.psd and same.psd. Five folders and
  // the summary make 71. A line for same.psd2 would raise the number.
  EXPECT_EQ(Lines(one.out).size(), 5u * 14 + 1);
  EXPECT_EQ(Lines(eight.out), Lines(one.out));
  EXPECT_EQ(eight.exitCode, one.exitCode);
  EXPECT_EQ(Lines(queued.out), Lines(one.out));
  EXPECT_EQ(queued.exitCode, one.exitCode);
  // With equal sizes, finding each serial name in the other map proves that both runs wrote the
  // same set of files. The sizes are asserted because a name missing from the map would make at()
  // throw.
  ASSERT_EQ(parallel.size(), serial.size());
  for (const auto& [rel, bytes] : serial) EXPECT_TRUE(parallel.at(rel) == bytes) << rel;
  ASSERT_EQ(withinMemory.size(), serial.size());
  for (const auto& [rel, bytes] : serial) EXPECT_TRUE(withinMemory.at(rel) == bytes) << rel;
  // The 4 x 4 document has levels of 16, 4 and 1 pixels at four bytes each, so 16 + 84 = 100
  // bytes. Had the 8 x 8 same.psd2 been written to the same name, the file would have 356.
  EXPECT_EQ(serial.at("same.raw").size(), 16u + 4 * (16 + 4 + 1));
}

// -o DIR: the textures mirror the tree below the folder given, the documents' folders stay
// as they were, a .gas someone made in DIR stays, and --changed looks at DIR.
TEST(Convert, OutputFolderMirrorsTheTree) {
  TempDir dir;
  const std::string art = dir / "art";
  pelmor_test::MakeDir(art);
  pelmor_test::MakeDir(Join({art, "sub"}));
  WriteDocument(Join({art, "wall.psd"}), 8, 4, 4, 1);
  WriteDocument(Join({art, "sub", "gem.psd"}), 4, 4, 4, 2);
  // This document is named outright and lies outside art, so it has no relative folder to mirror
  // and its texture goes to the top of the output folder.
  WriteDocument(dir / "loose.psd", 2, 2, 3, 3);
  const auto sources = Snapshot(dir.Path());
  const std::string out = Join({dir.Path(), "mod", "art"});
  pelmor_test::MakeDir(dir / "mod");
  pelmor_test::MakeDir(out);
  // These bytes are no valid output of the converter, so any rewriting of wall.gas would show.
  pelmor_test::WriteBytes(Join({out, "wall.gas"}), Bytes{'m', 'i', 'n', 'e'});

  const auto o = RunPelmor({"convert", "-r", "-j", "2", "-o", out, art, dir / "loose.psd"});
  EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
  EXPECT_EQ(Lines(o.out), (std::vector<std::string>{Join({art, "wall.psd"}) + ": Done",
                                                    Join({art, "sub", "gem.psd"}) + ": Done",
                                                    dir / "loose.psd" + ": Done",
                                                    "Processing Complete: 3 converted, 0 errors"}));
  const pelmor_test::Psd wall = Document(8, 4, 4, 1);
  EXPECT_EQ(pelmor_test::ReadBytes(Join({out, "wall.raw"})),
            pelmor_test::ExpectedRaw(wall.width, wall.height, wall.channels, wall.planes));
  EXPECT_EQ(pelmor_test::ReadBytes(Join({out, "wall.gas"})), Bytes({'m', 'i', 'n', 'e'}));
  EXPECT_TRUE(pelmor_test::Exists(Join({out, "sub", "gem.raw"})));
  EXPECT_TRUE(pelmor_test::Exists(Join({out, "sub", "gem.gas"})));
  EXPECT_TRUE(pelmor_test::Exists(Join({out, "loose.raw"})));
  // Nothing beside the documents, no work folder left in DIR.
  auto after = Snapshot(dir.Path());
  // Once the output tree is taken out, the rest must equal the snapshot from before the run. That
  // catches textures written beside the documents as well as stray files.
  std::erase_if(after, [](const auto& file) { return file.first.rfind("mod", 0) == 0; });
  EXPECT_EQ(after, sources);
  EXPECT_EQ(pelmor_test::ListDir(out), (std::vector<std::string>{"loose.gas", "loose.raw", "sub", "wall.gas", "wall.raw"}));

  namespace fs = std::filesystem;
  // Sets the texture's time ten seconds before its document's instead of waiting and touching the
  // document. The gap is wide enough for file systems with coarse times. wall.raw keeps its time
  // and so becomes the one counted as up to date.
  fs::last_write_time(Join({out, "sub", "gem.raw"}),
                      fs::last_write_time(Join({art, "sub", "gem.psd"})) - std::chrono::seconds(10));
  const auto again = RunPelmor({"convert", "-r", "--changed", "-o", out, art});
  EXPECT_EQ(Lines(again.out), (std::vector<std::string>{Join({art, "sub", "gem.psd"}) + ": Done",
                                                        "Processing Complete: 1 converted, 0 errors, 1 up to date"}));
}

#if !defined(_WIN32)
// A texture in DIR that is a symbolic link stays one: the file it leads to (in another
// folder) gets the new texture, and the .gas goes beside the link.
TEST(Convert, OutputTextureThatIsALinkStaysOne) {
  TempDir dir;
  namespace fs = std::filesystem;
  pelmor_test::MakeDir(dir / "art");
  pelmor_test::MakeDir(dir / "out");
  pelmor_test::MakeDir(dir / "store");
  WriteDocument(Join({dir.Path(), "art", "wall.psd"}), 8, 4, 4, 1);
  pelmor_test::WriteBytes(dir / "store/kept.raw", Bytes{'o', 'l', 'd'});
  // A relative link target is resolved from the folder of the link, so ../store leads from out to
  // its neighbour.
  fs::create_symlink("../store/kept.raw", dir / "out/wall.raw");
  const auto o = RunPelmor({"convert", "-o", dir / "out", dir / "art"});
  EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
  // Renaming a finished temporary file onto wall.raw would replace the link by a plain file. The
  // link therefore has to be followed first and the new bytes put at its target.
  EXPECT_TRUE(fs::is_symlink(dir / "out/wall.raw"));
  const pelmor_test::Psd wall = Document(8, 4, 4, 1);
  EXPECT_EQ(pelmor_test::ReadBytes(dir / "store/kept.raw"),
            pelmor_test::ExpectedRaw(wall.width, wall.height, wall.channels, wall.planes));
  EXPECT_TRUE(pelmor_test::Exists(dir / "out/wall.gas"));
  // Nothing else may remain in the target's folder, neither a temporary file nor a .gas.
  EXPECT_EQ(pelmor_test::ListDir(dir / "store"), std::vector<std::string>{"kept.raw"});
}
#endif

// A first run into a mod's tree that is not there yet: the jobs that make its folder at
// the same moment all convert.
TEST(Convert, OutputFolderMadeByJobsAtOnce) {
  TempDir dir;
  const std::string art = dir / "art";
  pelmor_test::MakeDir(art);
  // Has to be a constant expression: size_t{2 * kDocuments} below would otherwise be a narrowing
  // conversion, which braces forbid.
  constexpr int kDocuments = 16;
  for (int i = 0; i < kDocuments; ++i) WriteDocument(Join({art, std::to_string(i) + ".psd"}), 4, 4, 3, i);
  // The jobs can collide only while the folders are missing, so each round uses a new output path
  // with three levels to create. Eight rounds give the collision more chances to happen.
  for (int run = 0; run < 8; ++run) {
    const std::string out = Join({dir.Path(), std::to_string(run), "mod", "art"});
    const auto o = RunPelmor({"convert", "-q", "-j", std::to_string(kDocuments), "-o", out, art});
    EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
    // Sixteen documents give sixteen .raw and sixteen .gas files. A count of 32 also shows that no
    // temporary file stayed behind.
    EXPECT_EQ(pelmor_test::ListDir(out).size(), size_t{2 * kDocuments}) << o.out;
  }
}

void WriteText(const std::string& path, const std::string& text) {
  pelmor_test::WriteBytes(path, Bytes(text.begin(), text.end()));
}

// pelmor.toml in a folder above the one given sets the tree's defaults; the command line
// wins; -v names the file; --no-config ignores it; a damaged one is a usage error.
TEST(Convert, ProjectSettingsFromAFolderAbove) {
  TempDir dir;
  const std::string art = Join({dir.Path(), "src", "art"});
  pelmor_test::MakeDir(dir / "src");
  pelmor_test::MakeDir(art);
  pelmor_test::MakeDir(Join({art, "old"}));
  WriteDocument(Join({art, "wall.psd"}), 8, 8, 4, 1);
  WriteDocument(Join({art, "old", "gone.psd"}), 4, 4, 4, 2);
  const std::string settings = Join({dir.Path(), "src", "pelmor.toml"});
  // The output path is relative to the folder of pelmor.toml, not to art or the current folder:
  // src/../mod/art is the mod/art that made points into. Since recursive is on, it is the exclude
  // setting alone that keeps old/gone.psd out.
  WriteText(settings, "# the mod's choices\nquality = true\noutput = \"../mod/art\"\nexclude = [\"old/**\"]\n"
                      "recursive = true\njobs = 2\n");
  const std::string made = Join({dir.Path(), "mod", "art", "wall.raw"});

  const auto o = RunPelmor({"convert", "-v", art});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_NE(o.err.find("settings from "), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("pelmor.toml"), std::string::npos) << o.err;
  EXPECT_FALSE(pelmor_test::Exists(Join({dir.Path(), "mod", "art", "old", "gone.raw"})));
  EXPECT_FALSE(pelmor_test::Exists(Join({art, "wall.raw"})));
  // The texture --quality makes.
  ASSERT_EQ(RunPelmor({"convert", "--no-config", "--quality", Join({art, "wall.psd"})}).exitCode, 0);
  // The settings file and the option must lead to the same bytes. The texture beside the document
  // comes from the run just above, which ignored pelmor.toml and so did not write to mod/art.
  EXPECT_EQ(pelmor_test::ReadBytes(made), pelmor_test::ReadBytes(Join({art, "wall.raw"})));
  EXPECT_TRUE(pelmor_test::Exists(Join({art, "old"})));

  // The command line wins: -o elsewhere, --mip-filter over quality's kaiser.
  const std::string elsewhere = dir / "elsewhere";
  ASSERT_EQ(RunPelmor({"convert", "-o", elsewhere, "--mip-filter", "box", art}).exitCode, 0);
  // Existence is checked first because a file that could not be read would also differ from made,
  // and the comparison below would pass for the wrong reason.
  EXPECT_TRUE(pelmor_test::Exists(Join({elsewhere, "wall.raw"})));
  EXPECT_NE(pelmor_test::ReadBytes(Join({elsewhere, "wall.raw"})), pelmor_test::ReadBytes(made));

  const std::vector<std::pair<std::string, std::string>> damaged = {
      {"quality = true\njobs = \"many\"\n", "pelmor.toml:2: jobs must be a whole number"},
      {"quality = \n", "pelmor.toml:1: "},
      {"quality = true\n\ncolour = 3\n", "pelmor.toml:3: unknown setting \"colour\""},
      {"mip_filter = \"sharp\"\n", "pelmor.toml:1: mip_filter must be one of box, triangle, kaiser"},
  };
  for (const auto& [text, says] : damaged) {
    WriteText(settings, text);
    // The texture of the earlier run has to go, or its presence after the failed run would prove
    // nothing.
    std::remove(made.c_str());
    const auto bad = RunPelmor({"convert", art});
    EXPECT_EQ(bad.exitCode, 2) << text;
    EXPECT_NE(bad.err.find(says), std::string::npos) << bad.err;
    EXPECT_FALSE(pelmor_test::Exists(made)) << text;
  }
  // The last damaged pelmor.toml is still in place here, so success shows that --no-config keeps
  // the file from being read at all.
  EXPECT_EQ(RunPelmor({"convert", "--no-config", "-o", dir / "plain", art}).exitCode, 0);
}

TEST(Convert, DryRunListsAndWritesNothing) {
  TempDir dir;
  MakeMixedTree(dir.Path());
  const auto before = Snapshot(dir.Path());
  const auto o = RunPelmor({"convert", "--dry-run", dir.Path()});
  // Every check made before writing, with the real run's words and exit code.
  std::vector<std::string> expected = MixedTopLevel(dir.Path());
  // Turns the real run's lines into those of a dry run. "b.psd: Done" loses its last six
  // characters and becomes the bare path; "bad.psd: not a PSD..." becomes "bad.psd: would be
  // refused: not a PSD...". The search is for a colon with a space after it, so the colon of a
  // Windows drive letter is not taken for the end of the path.
  for (std::string& line : expected) {
    if (line.size() > 6 && line.compare(line.size() - 6, 6, ": Done") == 0)
      line.resize(line.size() - 6);
    else
      line.insert(line.find(": ") + 2, "would be refused: ");
  }
  expected.push_back("Dry run: 3 to convert, 3 errors");
  EXPECT_EQ(Lines(o.out), expected);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(Snapshot(dir.Path()), before);
}

TEST(Convert, ChangedConvertsOnlyWhatIsStale) {
  TempDir dir;
  WriteDocument(dir / "one.psd", 4, 4, 4, 1);
  WriteDocument(dir / "two.psd", 4, 4, 4, 2);
  WriteDocument(dir / "three.psd", 4, 4, 4, 3);
  ASSERT_EQ(RunPelmor({"convert", dir / "one.psd", dir / "two.psd"}).exitCode, 0);

  // three has no texture; two's document is now newer than its texture.
  namespace fs = std::filesystem;
  // Makes two.psd stale by ageing its texture, while one.psd stays up to date. The run below must
  // then convert three and two, in name order, and mention one only in the summary's count.
  fs::last_write_time(dir / "two.raw", fs::last_write_time(dir / "two.psd") - std::chrono::seconds(10));
  const auto o = RunPelmor({"convert", "--changed", "-j", "1", dir.Path()});
  EXPECT_EQ(Lines(o.out), (std::vector<std::string>{dir / "three.psd" + ": Done", dir / "two.psd" + ": Done",
                                                    "Processing Complete: 2 converted, 0 errors, 1 up to date"}));
  EXPECT_EQ(o.exitCode, 0);

  // Files that are up to date are listed only with -v. The dry run also confirms that the run
  // before it left nothing stale.
  const auto again = RunPelmor({"convert", "--changed", "--dry-run", "-v", dir.Path()});
  EXPECT_EQ(Lines(again.out), (std::vector<std::string>{dir / "one.psd" + ": up to date",
                                                        dir / "three.psd" + ": up to date",
                                                        dir / "two.psd" + ": up to date",
                                                        "Dry run: 0 to convert, 3 up to date"}));
}

// -q: the failures and the summary; by default the files converted or failed too; -v:
// every file, with its time. The summary gives the time of the run.
TEST(Convert, QuietDefaultAndVerboseLines) {
  TempDir dir;
  WriteDocument(dir / "a.psd", 4, 4, 4, 1);
  WriteDocument(dir / "b.psd", 4, 4, 4, 2);
  pelmor_test::WriteBytes(dir / "bad.psd", Bytes{'n', 'o'});
  ASSERT_EQ(RunPelmor({"convert", dir / "a.psd"}).exitCode, 0);
  const std::regex time(" \\([0-9]+\\.[0-9]+ s\\)$");
  // Times differ from run to run, so " (0.01 s)" at the end of a line becomes " (T)". Lines
  // without a time pass through unchanged, which still shows that "up to date" carries none.
  auto untimed = [&](const std::string& line) { return std::regex_replace(line, time, " (T)"); };
  struct Case {
    const char* option;
    std::vector<std::string> lines;
  };
  // The three runs see the same folder: a.psd up to date, b.psd without a texture and bad.psd
  // failing. What differs between the lists is therefore due to the option alone.
  const Case cases[] = {
      {"-q", {dir / "bad.psd" + ": not a PSD, PSB, PNG, TGA, BMP or JPEG file"}},
      {"", {dir / "b.psd" + ": Done", dir / "bad.psd" + ": not a PSD, PSB, PNG, TGA, BMP or JPEG file"}},
      {"-v", {dir / "a.psd" + ": up to date", dir / "b.psd" + ": Done (T)", dir / "bad.psd" + ": not a PSD, PSB, PNG, TGA, BMP or JPEG file (T)"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"convert", "--changed", "-j", "1", dir.Path()};
    if (*c.option) args.push_back(c.option);
    const auto o = RunPelmor(args);
    std::vector<std::string> lines = Lines(o.out);
    ASSERT_FALSE(lines.empty());
    // The last line is the summary. Lines() has already taken the time off it, so it is dropped
    // here and checked below in the raw output, where the time is still present.
    lines.pop_back();
    for (std::string& line : lines) line = untimed(line);
    EXPECT_EQ(lines, c.lines) << c.option;
    EXPECT_TRUE(std::regex_search(o.out, std::regex("errors, 1 up to date in [0-9]+\\.[0-9]+ s\n$"))) << o.out;
    EXPECT_EQ(o.exitCode, 1);
    // Puts b.psd back to having no texture, so that the next option meets the same state.
    // Otherwise b.psd would be up to date from the second case on.
    std::remove((dir / "b.raw").c_str());
    std::remove((dir / "b.gas").c_str());
  }
}

// --changed notices a texture made with other options or by another version, also one
// a run without --changed replaced; a damaged record is ignored.
TEST(Convert, ChangedNoticesOtherOptions) {
  TempDir dir;
  WriteDocument(dir / "a.psd", 8, 8, 4, 1);
  ASSERT_EQ(RunPelmor({"convert", dir.Path()}).exitCode, 0);
  const std::string state = dir / ".pelmor-state.json";
  struct Step {
    std::vector<std::string> options;
    bool converts;
    const char* why;
  };
  // The steps form a chain: each starts from the texture and record the one before left, so they
  // cannot be reordered or run singly. The third spells out the options that --quality stands for
  // and must count as no change. The sixth replaces the texture without --changed, which makes the
  // seventh convert again although it asks for the default options.
  const Step steps[] = {
      {{"--changed", "--quality"}, true, "made with the default options"},
      {{"--changed", "--quality"}, false, "made with --quality"},
      {{"--changed", "--mip-filter", "kaiser", "--unmatte", "--bleed", "--linear", "--alpha-weighted"}, false,
       "the same options"},
      {{"--changed"}, true, "made with --quality, asked for the default"},
      {{"--changed"}, false, "made with the default options"},
      {{"--quality"}, true, "no --changed: always"},
      {{"--changed"}, true, "replaced since its record: made with what, nobody knows"},
      {{"--changed"}, false, "made with the default options, as recorded"},
  };
  for (const Step& step : steps) {
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), step.options.begin(), step.options.end());
    args.push_back(dir.Path());
    const auto o = RunPelmor(args);
    // A conversion prints the file's line and the summary, two lines. A file that is up to date is
    // not listed by default, which leaves the summary alone.
    EXPECT_EQ(Lines(o.out).size(), step.converts ? 2u : 1u) << step.why << "\n" << o.out;
  }
  // Written whole: a JSON object, and nothing else left in the folder.
  EXPECT_TRUE(nlohmann::json::parse(pelmor_test::TextOf(pelmor_test::ReadBytes(state).value_or(Bytes{})), nullptr,
                                    false)
                  .is_object());
  EXPECT_EQ(pelmor_test::ListDir(dir.Path()), (std::vector<std::string>{".pelmor-state.json", "a.gas", "a.psd", "a.raw"}));

  // Another version of the converter made it.
  auto record = nlohmann::json::parse(pelmor_test::TextOf(pelmor_test::ReadBytes(state).value_or(Bytes{})));
  // Only the version in the record changes; the options still match and the texture is untouched.
  // A conversion after this can have no other cause.
  record["textures"]["a.raw"]["version"] = "0.9";
  const std::string text = record.dump();
  pelmor_test::WriteBytes(state, Bytes(text.begin(), text.end()));
  EXPECT_EQ(Lines(RunPelmor({"convert", "--changed", dir.Path()}).out).size(), 2u);
  // A damaged record is no record.
  pelmor_test::WriteBytes(state, Bytes{'{', '"'});
  // The unreadable record must neither stop the run nor force a conversion, so the summary is the
  // only line.
  EXPECT_EQ(Lines(RunPelmor({"convert", "--changed", dir.Path()}).out).size(), 1u);
  EXPECT_EQ(Lines(RunPelmor({"convert", "--changed", "--bleed", dir.Path()}).out).size(), 2u);
}

TEST(Convert, JsonGivesOneObjectPerFileAndASummary) {
  TempDir dir;
  WriteDocument(dir / "good.psd", 2, 2, 3, 1);
  pelmor_test::WriteBytes(dir / "bad.psd", Bytes{'n', 'o', 'p', 'e'});
  const auto o = RunPelmor({"convert", "--json", dir.Path()});
  const auto lines = Lines(o.out);
  ASSERT_EQ(lines.size(), 3u);
  const auto bad = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(bad["path"], dir / "bad.psd");
  EXPECT_EQ(bad["status"], "error");
  EXPECT_EQ(bad["result"], -1);
  EXPECT_EQ(bad["message"], "not a PSD, PSB, PNG, TGA, BMP or JPEG file");
  EXPECT_EQ(bad["reason"], "not_psd");
  const auto good = nlohmann::json::parse(lines[1]);
  EXPECT_EQ(good["path"], dir / "good.psd");
  EXPECT_EQ(good["status"], "done");
  EXPECT_EQ(good["result"], 0);
  auto summary = nlohmann::json::parse(lines[2]);
  EXPECT_TRUE(summary["summary"]["elapsed_ms"].is_number_integer()) << lines[2];
  // The elapsed time is the one member that varies. It was checked for its type above and is
  // removed so that the rest can be compared whole, which also catches members added or missing.
  summary["summary"].erase("elapsed_ms");
  EXPECT_EQ(summary, nlohmann::json::parse(
                         R"({"summary":{"converted":1,"errors":1,"up_to_date":0,"not_started":0,"matted":0}})"));
  EXPECT_EQ(good["output"], dir / "good.raw");
  EXPECT_EQ(good["width"], 2);
  EXPECT_EQ(good["height"], 2);
  // The levels are 2 x 2 and 1 x 1, five pixels in all. At four bytes each after the first 16 that
  // makes 36 bytes; the texture has four bytes per pixel although the document has three channels.
  EXPECT_EQ(good["levels"], 2);
  EXPECT_EQ(good["bytes"], 16 + 4 * (4 + 1));
  EXPECT_EQ(good["matted"], false);
  EXPECT_TRUE(good["ms"].is_number_integer());
  EXPECT_FALSE(bad.contains("width"));

  // What the converter was not asked about has a reason instead of a result.
  pelmor_test::WriteBytes(dir / "good.png", Bytes{'x'});
  // good.psd and good.png would both be written to good.raw, so both are turned down rather than
  // one overwriting the other. The single byte in good.png does not matter, because the clash is
  // found from the names. The four lines are bad.psd, the two that clash and the summary.
  const auto skipped = Lines(RunPelmor({"convert", "--json", "--changed", "--include", "psd,png", dir.Path()}).out);
  ASSERT_EQ(skipped.size(), 4u);
  for (size_t i : {1, 2}) {
    const auto clash = nlohmann::json::parse(skipped[i]);
    EXPECT_TRUE(clash["result"].is_null()) << skipped[i];
    EXPECT_EQ(clash["reason"], "same_texture") << skipped[i];
  }
  std::remove((dir / "good.png").c_str());
  // The texture from the first run is still there and newer than its document, so this file too is
  // settled without a conversion and has no result.
  const auto upToDate = nlohmann::json::parse(Lines(RunPelmor({"convert", "--json", "--changed", dir / "good.psd"}).out)[0]);
  EXPECT_TRUE(upToDate["result"].is_null());
  EXPECT_EQ(upToDate["reason"], "up_to_date");
  EXPECT_EQ(upToDate["output"], dir / "good.raw");
  EXPECT_EQ(o.exitCode, 1);
}

TEST(Convert, EmptyFolderConvertsNothingAndSucceeds) {
  TempDir dir;
  const auto o = RunPelmor({"convert", "-r", dir.Path()});
  // Having nothing to do counts as success, so a build script does not stop at a folder that has
  // no documents yet.
  EXPECT_EQ(Lines(o.out), std::vector<std::string>{"Processing Complete: 0 converted, 0 errors"});
  EXPECT_EQ(o.exitCode, 0);
}

TEST(Usage, WrongCommandLinesExitWithTwo) {
  // None of the files named here needs to exist: the command line has to be rejected before any
  // file is looked at. A line that was let through would end with 1 for the missing x.psd, so the
  // exit code shows which check spoke.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"convert"},
      {"convert", "-j", "0", "x.psd"},
      {"convert", "-j", "many", "x.psd"},
      {"convert", "--bogus", "x.psd"},
      {"convert", "--memory", "0", "x.psd"},
      {"convert", "--memory", "lots", "x.psd"},
      {"inspect"},
      {"preview", "x.raw"},
      {"preview", "x.raw", "-o", "x.png", "--level", "-1"},
  };
  for (const auto& args : cases) {
    const auto o = RunPelmor(args);
    // The empty command line is in the list, so the message must not read args[0] or args[1]
    // without checking that they exist.
    EXPECT_EQ(o.exitCode, 2) << (args.empty() ? "(nothing)" : args[0] + " " + (args.size() > 1 ? args[1] : ""));
    EXPECT_FALSE(o.err.empty());
    EXPECT_EQ(o.out, "");
  }
}

TEST(Usage, MistypedCommandConvertsNothing) {
  TempDir dir;
  WriteDocument(dir / "gem.psd", 4, 4, 4, 1);
  // A first word that is a path means convert, so a mistyped command must not slip into that rule
  // and convert the real document that follows it. Swapped letters and wrong case bring a
  // suggestion; for the last word the message must end at once, which the newline in its place
  // tests.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"inpsect", "; did you mean 'inspect'?"},
      {"Convert", "; did you mean 'convert'?"},
      {"exprot", "; did you mean 'export'?"},
      {"frobnicate", "\n"},
  };
  for (const auto& [word, guess] : cases) {
    const auto o = RunPelmor({word, dir / "gem.psd", dir.Path()});
    EXPECT_EQ(o.exitCode, 2) << word;
    EXPECT_EQ(o.out, "") << word;
    EXPECT_EQ(o.err.find("pelmor: unknown command '" + word + "'" + guess), 0u) << o.err;
    EXPECT_FALSE(pelmor_test::Exists(dir / "gem.raw")) << word;
  }
}

// Each value by its name as a user reads it, never the parser's notation.
TEST(Usage, HelpShowsNoParserNotation) {
  // Matches type names in capitals, ranges written as "in [", defaults such as "=4" and choice
  // lists that open with ":{". The \b after TEXT lets a longer word such as TEXTURE pass.
  const std::regex notation("UINT|FLOAT|TEXT\\b|INT:| in \\[|=[0-9]|:\\{");
  for (const char* sub : {"convert", "preview", "export", "compare"}) {
    const auto o = RunPelmor({sub, "--help"});
    EXPECT_EQ(o.exitCode, 0) << sub;
    std::smatch found;
    EXPECT_FALSE(std::regex_search(o.out, found, notation)) << sub << ": " << found.str(0);
  }
  const auto convert = RunPelmor({"convert", "--help"});
  // The space after "N" and "MiB" is part of the check: the value's name must stand alone, with no
  // type or default attached to it.
  for (const char* shown : {"-j,--jobs N ", "--memory MiB ", "--mip-filter box|triangle|kaiser", "--exclude GLOB",
                            "1 to 64; default: the number of cores", "130", "143"})
    EXPECT_NE(convert.out.find(shown), std::string::npos) << shown;
  const auto top = RunPelmor({"--help"});
  for (const char* shown : {"130", "143"}) EXPECT_NE(top.out.find(shown), std::string::npos) << shown;
}

// Every --json gives an object, a usage error's too.
TEST(Usage, JsonObjectOnAUsageError) {
  TempDir dir;
  // A setting without a value makes the file invalid, so the third case fails although its command
  // line is correct.
  pelmor_test::WriteBytes(dir / "pelmor.toml", Bytes{'j', 'o', 'b', 's', '='});
  const std::vector<std::vector<std::string>> cases = {
      {"convert", "--json", "--jobs", "0", dir.Path()},
      {"compare", "--json", "a.raw"},
      {"convert", "--json", dir.Path()},  // its pelmor.toml is damaged
  };
  for (const auto& args : cases) {
    const auto o = RunPelmor(args);
    EXPECT_EQ(o.exitCode, 2) << args[0];
    // With exceptions turned off, text that is not JSON gives a discarded value. The assertion
    // below then fails and prints the output instead of the test ending in an exception.
    const auto object = nlohmann::json::parse(o.out, nullptr, false);
    ASSERT_TRUE(object.is_object()) << o.out;
    EXPECT_FALSE(object["error"].get<std::string>().empty());
  }
}

TEST(Usage, HelpDescribesEverySubcommand) {
  const auto top = RunPelmor({"--help"});
  EXPECT_EQ(top.exitCode, 0);
  for (const char* word : {"convert", "inspect", "preview", "Examples:", "Exit codes:"})
    EXPECT_NE(top.out.find(word), std::string::npos) << word;
  // Holds a few words for each subcommand that its help must contain. A new option is not covered
  // until it is added here.
  const std::map<std::string, std::vector<std::string>> options = {
      {"convert", {"--recursive", "--jobs", "--quiet", "--json", "--dry-run", "--changed", "Exit codes"}},
      {"inspect", {"files", "Exit codes"}},
      {"preview", {"--output", "--level", "Exit codes"}},
  };
  for (const auto& [sub, words] : options) {
    const auto o = RunPelmor({sub, "--help"});
    EXPECT_EQ(o.exitCode, 0) << sub;
    EXPECT_NE(o.out.find("Usage: pelmor " + sub), std::string::npos) << sub;
    for (const std::string& w : words) EXPECT_NE(o.out.find(w), std::string::npos) << sub << " " << w;
  }
}

}  // namespace

namespace {

// The bundled samples, written by independent programs, convert as their README says.
TEST(Convert, BundledSamples) {
  TempDir dir;
  // The list is in the order of the walk, because the expected lines are built from it one by one.
  // orb-zip.psd comes before orb.psd since a hyphen sorts before a dot.
  const std::vector<std::pair<std::string, std::string>> samples = {
      {"banner-100x75.psd", "100 x 75 is not a power of two in both directions (try --resize nearest)"},
      {"bricks-gimp.psd", "Done"},
      {"bricks-psdtools.psd", "Done"},
      {"orb-zip.psd", "Done"},
      {"orb.psd", "Done"},
      {"stone.psd", "Done"},
  };
  std::vector<std::string> expected;
  for (const auto& [name, outcome] : samples) {
    auto bytes = pelmor_test::ReadBytes(std::string(PELMOR_SAMPLES_DIR) + "/" + name);
    ASSERT_TRUE(bytes) << name;
    // The samples are copied first, so that the textures are written to the temporary folder and
    // not among the samples.
    pelmor_test::WriteBytes(dir / name, *bytes);
    expected.push_back(dir / name + ": " + outcome);
  }
  // bricks-gimp.psd and orb.psd carry Photoshop's white matte: said once, at the end.
  const std::string hint =
      "2 documents carry Photoshop's white matte (light fringes round cut-out edges); --unmatte or --quality removes it";
  // The hint stands between the files' lines and the summary, once for the whole run and not
  // beside each document.
  expected.push_back(hint);
  expected.push_back("Processing Complete: 5 converted, 1 errors");
  const auto o = RunPelmor({"-r", dir.Path()});
  EXPECT_EQ(Lines(o.out), expected);
  EXPECT_EQ(o.exitCode, 1);
  // The first two options remove the matte, so the hint would be pointless, and the other two ask
  // for less output or for JSON. The textures of the run above are simply converted again.
  for (const char* option : {"--unmatte", "--quality", "-q", "--json"}) {
    const auto other = RunPelmor({"-r", option, dir.Path()});
    EXPECT_EQ(other.out.find("white matte"), std::string::npos) << option;
  }
  std::map<std::string, bool> matted;
  for (const std::string& line : Lines(RunPelmor({"-r", "--json", dir.Path()}).out)) {
    const auto j = nlohmann::json::parse(line);
    // The refused banner has no "matted" member and the summary has its count one level down,
    // inside "summary". Both are passed over here, which leaves the five converted samples.
    if (j.contains("matted")) matted[j["path"].get<std::string>()] = j["matted"];
  }
  EXPECT_EQ(matted, (std::map<std::string, bool>{{dir / "bricks-gimp.psd", true}, {dir / "bricks-psdtools.psd", false},
                                                {dir / "orb-zip.psd", false}, {dir / "orb.psd", true},
                                                {dir / "stone.psd", false}}));
  // Reads back two textures left by the runs above, so what convert writes must also be accepted
  // by inspect.
  const auto inspect = RunPelmor({"inspect", dir / "stone.raw", dir / "bricks-gimp.raw"});
  EXPECT_EQ(inspect.exitCode, 0) << inspect.out;
}

}  // namespace
