// Conversions with texture options saved: a folder batch, a drop and "/c" write, byte for
// byte, the textures and descriptors that pelmor convert of the same build writes with the
// same options; the log says what it says without options; with every picture kind on, the batch and
// the drop take the pictures by their names' endings.

#include <gtest/gtest.h>

#include <map>

#include "PsdWriter.h"
#include "support/FrontendTest.h"
#include "support/Programs.h"
#include "window/MainForm.h"

using pelmorui::MainForm;

namespace {

using Files = std::map<std::wstring, std::vector<uint8_t>>;

// A missing fixture is reported here and gives no bytes, so the test goes on and may fail again
// later for the same cause.
std::vector<uint8_t> Fixture(const std::string& relative) {
  auto bytes = fetest::ReadBytes(fetest::WindowsPath(std::string(PELMOR_FIXTURE_DIR) + "/" + relative));
  EXPECT_TRUE(bytes.has_value()) << "missing fixture " << relative;
  return bytes.value_or(std::vector<uint8_t>{});
}

// A cut-out with soft edges, which every stage changes.
std::vector<uint8_t> Cutout(uint32_t width, uint32_t height, uint32_t seed) {
  // Four planes of pattern, of which the fourth then gets a ramp along its left third.
  pelmor_test::Psd psd;
  psd.width = width;
  psd.height = height;
  psd.channels = 4;
  psd.compression = 1;
  psd.planes = pelmor_test::PatternPlanes(width, height, 4, seed);
  for (size_t i = 0; i < psd.planes[3].size(); ++i) {
    // At width 64 the ramp covers columns 0 to 20 with the values 0, 12, 24 up to 240; at width 40
    // it covers columns 0 to 12 and ends at 144. A width over 68 would carry the product past 255
    // and wrap it in the byte.
    if ((i % width) < width / 3) psd.planes[3][i] = static_cast<uint8_t>((i % width) * 12);
  }
  return pelmor_test::EncodePsd(psd);
}

// Every kind of picture, some of sides that are no powers of two, and files that are none;
// no two of one folder share a stem.
const std::vector<std::pair<std::wstring, std::vector<uint8_t>>>& Tree() {
  // Built once and shared by every test, so both folders of a comparison start from the same
  // bytes. Stems must differ within a folder because the output is named by the stem: a.psd and
  // a.png would both write a.raw.
  static const std::vector<std::pair<std::wstring, std::vector<uint8_t>>> tree = {
      {L"cutout.psd", Cutout(64, 32, 5)},
      {L"odd.psd", Cutout(40, 24, 9)},
      {L"banner.jpeg", Fixture("jpeg/pillow-baseline-420-32x16.jpg")},
      {L"icon.bmp", Fixture("pictures/im-rgba32-v5.bmp")},
      {L"large.psb", Fixture("pictures/im-rgba16-rle.psb")},
      {L"readme.psd.txt", {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}},
      {L"notes.txt", {'n', 'o', 't', 'e', 's'}},
      {L"Sub\\photo.png", Fixture("png/pillow-rgba-8.png")},
      {L"Sub\\wall.TGA", Fixture("pictures/pil-rgba.tga")},
      {L"Sub\\deep\\grey.psd", Fixture("pictures/pt-rgba16-rle.psd")},
  };
  return tree;
}

// The paths come back in the order of Tree, text files included, so that a test can drop them or
// give them to the command one by one.
std::vector<std::wstring> WriteTree(const fetest::TempDir& dir) {
  std::vector<std::wstring> paths;
  for (const auto& [name, bytes] : Tree()) paths.push_back(dir.WriteFile(name, bytes));
  return paths;
}

// The files pelmor convert adds, with the same options given as its flags.
void RunCommand(const std::wstring& flags, const std::vector<std::wstring>& paths) {
  // Each path is quoted, as a temporary folder's name may hold blanks.
  std::wstring arguments = L"convert -q " + flags;
  for (const std::wstring& path : paths) arguments += L" \"" + path + L"\"";
  fetest::ProgramRun run = fetest::RunProgram(L"pelmor.exe", arguments);
  // Only exit code 2 counts as a failure here, since some tests hand over files that are refused
  // on purpose. A failed ASSERT leaves this function alone; the caller still goes on to compare
  // the trees.
  ASSERT_NE(run.exitCode, 2u) << run.output;
}

// Both trees hold the same files with the same bytes; a difference is named.
void ExpectSameFiles(const std::wstring& byWindow, const std::wstring& byCommand) {
  // The trees hold the sources as well as the outputs, so a source changed by one side would show
  // up too.
  Files window = fetest::FilesUnder(byWindow);
  Files command = fetest::FilesUnder(byCommand);
  std::vector<std::wstring> names, commandNames, differing;
  for (const auto& [name, bytes] : window) names.push_back(name);
  for (const auto& [name, bytes] : command) commandNames.push_back(name);
  EXPECT_EQ(names, commandNames);
  for (const auto& [name, bytes] : window) {
    auto other = command.find(name);
    // Names found on one side only are left to the comparison above; this list holds those whose
    // bytes differ.
    if (other != command.end() && other->second != bytes) differing.push_back(name);
  }
  EXPECT_EQ(differing, std::vector<std::wstring>{});
  size_t textures = 0;
  // Two runs that convert nothing leave identical source trees and would pass every check above,
  // so at least one .raw file is demanded.
  for (const std::wstring& name : names) textures += name.ends_with(L".raw") ? 1 : 0;
  EXPECT_GT(textures, 0u) << "nothing was converted, so nothing was compared";
}

// One choice of options told twice, once for the window's store and once for the command line. The
// two must mean the same, or the byte comparison fails for a reason that lies in this table.
struct OptionSet {
  const char* name;
  std::map<std::wstring, std::wstring> stored;  // as the dialog saves them
  std::wstring flags;                           // the command's flags for the same options
};

// Sets without AllKinds pair with --strict and those with it pair with --include all, so both
// sides pick the same files. The flag --quality stands for five stored values together: Unmatte,
// Bleed, the kaiser filter, Linear and AlphaWeighted. The last entry is also the one the /c test
// uses.
const OptionSet kOptionSets[] = {
    {"the defaults", {}, L"--strict"},
    {"best quality",
     {{L"Unmatte", L"1"}, {L"Bleed", L"1"}, {L"MipFilter", L"kaiser"}, {L"Linear", L"1"}, {L"AlphaWeighted", L"1"}},
     L"--strict --quality"},
    {"coverage, triangle, nearest", {{L"MipFilter", L"triangle"}, {L"AlphaCoverage", L"0.5"}, {L"Resize", L"nearest"}},
     L"--strict --mip-filter triangle --alpha-coverage 0.5 --resize nearest"},
    {"every kind", {{L"AllKinds", L"1"}}, L"--include all"},
    {"every kind, bleed, down, coverage",
     {{L"AllKinds", L"1"}, {L"Bleed", L"1"}, {L"Resize", L"down"}, {L"AlphaCoverage", L"0.3"}},
     L"--include all --bleed --resize down --alpha-coverage 0.3"},
    {"every kind at best quality, up",
     {{L"AllKinds", L"1"}, {L"Unmatte", L"1"}, {L"Bleed", L"1"}, {L"MipFilter", L"kaiser"}, {L"Linear", L"1"},
      {L"AlphaWeighted", L"1"}, {L"Resize", L"up"}},
     L"--include all --quality --resize up"},
};

// Cleaning first keeps the values of the previous set from leaking into this one, as a set names
// only what it turns on.
void Store(const OptionSet& set) {
  fetest::CleanSettings();
  for (const auto& [name, text] : set.stored) fetest::StoreSetting(name, text);
}

// Each test starts and ends with clean settings, because the options live in the user's store and
// would outlast the test. ConvertFolder and Drop run one conversion each and give back the log of
// that run alone.
class TextureConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fetest::EnsureOle();
    fetest::CleanSettings();
  }
  void TearDown() override { fetest::CleanSettings(); }
  static std::vector<std::wstring> Log(MainForm& form) {
    return fetest::LinesOf(fetest::TextOf(form.Control(MainForm::kTxtStatus)));
  }
  static std::vector<std::wstring> ConvertFolder(MainForm& form, const std::wstring& folder) {
    HWND combo = form.Control(MainForm::kLstFolders);
    // The folder goes in at the top of the list, so index 0 selects it whatever the list held
    // before.
    SendMessageW(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(folder.c_str()));
    fetest::SelectEntry(combo, 0);
    // Emptied first, so that the lines read back belong to this conversion only.
    SetWindowTextW(form.Control(MainForm::kTxtStatus), L"");
    fetest::Click(form.Control(MainForm::kBtnConvert));
    // The log is read as soon as the click returns, which counts on the conversion being finished
    // by then.
    return Log(form);
  }
  static std::vector<std::wstring> Drop(MainForm& form, const std::vector<std::wstring>& paths) {
    SetWindowTextW(form.Control(MainForm::kTxtStatus), L"");
    IDataObject* data = fetest::NewFileListData(paths);
    fetest::DragAndDrop(form.hwnd(), data, DROPEFFECT_COPY);
    // This releases the reference that the test itself holds on the data object.
    data->Release();
    return Log(form);
  }
};

// Every option set gets a new window and two new folders. The settings must be stored before the
// window loads, since the caption checked right after Load already depends on them.
TEST_F(TextureConversionTest, AFolderBatchWritesTheCommandsBytes) {
  for (const OptionSet& set : kOptionSets) {
    SCOPED_TRACE(set.name);
    Store(set);
    MainForm form;
    form.Load();
    EXPECT_EQ(fetest::TextOf(form.hwnd()), set.stored.empty() ? L" PelmorUI" : L" PelmorUI - Texture Options on");
    fetest::TempDir byWindow, byCommand;
    WriteTree(byWindow);
    WriteTree(byCommand);
    auto log = ConvertFolder(form, byWindow.Path());
    ASSERT_GE(log.size(), 2u);
    // The log ends with an empty line, so the total stands in the last line but one. The number of
    // errors is not checked here.
    EXPECT_EQ(log[log.size() - 2].rfind(L"Processing Complete: ", 0), 0u) << log[log.size() - 2];
    // The flag -r makes the command enter Sub and Sub\deep as the window's batch does.
    RunCommand(L"-r " + set.flags, {byCommand.Path()});
    ExpectSameFiles(byWindow.Path(), byCommand.Path());
    form.Unload();
  }
}

// Like the folder batch, but each file is named outright, so no recursion is asked of the command.
// The text files are given too, and both sides have to turn them down.
TEST_F(TextureConversionTest, ADropWritesTheCommandsBytes) {
  for (const OptionSet& set : kOptionSets) {
    SCOPED_TRACE(set.name);
    Store(set);
    MainForm form;
    form.Show();
    fetest::TempDir byWindow, byCommand;
    auto dropped = WriteTree(byWindow);
    auto given = WriteTree(byCommand);
    auto log = Drop(form, dropped);
    // A heading, one line for each file, the total and an empty line: the 10 files of Tree make 13
    // lines.
    EXPECT_EQ(log.size(), dropped.size() + 3);
    RunCommand(set.flags, given);
    ExpectSameFiles(byWindow.Path(), byCommand.Path());
    form.Unload();
  }
}

// The log with every picture kind on: the names that end in a kind's extension, in any
// case, are taken; the others are passed over by the folder and refused from a drop.
TEST_F(TextureConversionTest, EveryPictureKindIsTakenByItsNamesEnding) {
  fetest::StoreSetting(L"AllKinds", L"1");
  fetest::StoreSetting(L"Resize", L"nearest");
  MainForm form;
  form.Show();
  fetest::TempDir dir;
  dir.WriteFile(L"t\\a.psd", fetest::Psd(8, 8));
  dir.WriteFile(L"t\\b.PNG", Fixture("png/pillow-rgba-8.png"));
  dir.WriteFile(L"t\\c.tga", Fixture("pictures/pil-rgba.tga"));
  dir.WriteFile(L"t\\readme.psd.txt", {'x'});
  dir.WriteFile(L"t\\notes.txt", {'x'});
  dir.WriteFile(L"t\\Sub\\d.Jpeg", Fixture("jpeg/pillow-baseline-420-32x16.jpg"));
  dir.WriteFile(L"t\\Sub\\e.psb", Fixture("pictures/im-rgba16-rle.psb"));
  dir.WriteFile(L"t\\Sub\\f.bmp", Fixture("pictures/im-rgba32-v5.bmp"));
  const std::wstring root = dir / L"t";
  // Files passed over leave no line at all, so the total counts the 6 pictures and no errors. A
  // folder's own files come before its subfolder, whose lines are indented by two more blanks.
  EXPECT_EQ(ConvertFolder(form, root), (std::vector<std::wstring>{
                                           L"[" + root + L"]",
                                           L"  a.psd: Done",
                                           L"  b.PNG: Done",
                                           L"  c.tga: Done",
                                           L"  [" + root + L"\\Sub]",
                                           L"    d.Jpeg: Done",
                                           L"    e.psb: Done",
                                           L"    f.bmp: Done",
                                           L"Processing Complete: 6 converted, 0 errors",
                                           L"",
                                       }));
  // The .psd in the middle of readme.psd.txt must not count as its ending.
  EXPECT_FALSE(fetest::FileExists(root + L"\\readme.psd.raw"));

  const std::wstring png = root + L"\\b.PNG";
  const std::wstring text = root + L"\\readme.psd.txt";
  // Written after the batch and outside its root, so the batch's count stays at 6.
  const std::wstring cmyk = dir.WriteFile(L"cmyk.psd", Fixture("pictures/im-cmyk.psd"));
  // b.PNG was converted by the batch already, and converting it again must still say Done. The
  // text file is refused by its name, the CMYK file by its content.
  EXPECT_EQ(Drop(form, {png, text, cmyk}),
            (std::vector<std::wstring>{
                L"Processing Dropped Files:",
                L"  " + png + L": Done",
                L"  " + text + L": error, can only process .psd, .psb, .png, .tga, .bmp, .jpg and .jpeg files",
                L"  " + cmyk + L": must be an 8-bit per channel RGB or RGBA file",
                L"Processing Complete: 1 converted, 2 errors",
                L"",
            }));
  form.Unload();
}

// PelmorUI.exe /c path, as the Explorer verb starts it; the boxes it showed, answered.
std::vector<fetest::SeenBox> RunCommandLineMode(const std::wstring& path) {
  std::wstring program = fetest::BinFolder() + L"\\PelmorUI.exe";
  // The path follows /c without quotes. The line is a writable string because CreateProcessW may
  // change its buffer.
  std::wstring line = L"\"" + program + L"\" /c " + path;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    ADD_FAILURE() << "cannot start " << GetLastError();
    return {};
  }
  std::vector<fetest::SeenBox> seen;
  {
    // The answerer has to be at work while the process is waited for: a box that nobody answers
    // would keep the program from ending until the minute is up.
    fetest::BoxAnswerer boxes(pi.dwProcessId);
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "the program did not end";
      TerminateProcess(pi.hProcess, 99);
    }
    // Read only after the wait, so that boxes shown just before the program ended are included.
    seen = boxes.Boxes();
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return seen;
}

// "/c", as the Explorer verb starts the program, converts with the saved options.
TEST_F(TextureConversionTest, TheCommandLineModeUsesTheSavedOptions) {
  // The last of the six sets, with every kind at best quality and resizing up.
  const OptionSet& set = kOptionSets[std::size(kOptionSets) - 1];
  Store(set);
  fetest::TempDir byWindow, byCommand;
  auto pictures = [](const std::vector<std::wstring>& paths) {
    std::vector<std::wstring> kept;
    for (const std::wstring& path : paths) {
      if (!path.ends_with(L".txt")) kept.push_back(path);  // each would be refused in a box
    }
    return kept;
  };
  for (const std::wstring& path : pictures(WriteTree(byWindow))) {
    SCOPED_TRACE(path);
    // One process for each picture, 8 in all once the two text files are left out, while the
    // command below takes the same pictures in a single run.
    auto seen = RunCommandLineMode(path);
    EXPECT_EQ(seen.size(), 0u) << "refused: " << (seen.empty() ? std::string() : std::string(seen[0].text.begin(), seen[0].text.end()));
  }
  RunCommand(set.flags, pictures(WriteTree(byCommand)));
  ExpectSameFiles(byWindow.Path(), byCommand.Path());

  // A refusal is reported as without options, in its box.
  auto seen = RunCommandLineMode(byWindow.WriteFile(L"cmyk.psd", Fixture("pictures/im-cmyk.psd")));
  // An ASSERT, because the next line reads the first box and there may be none.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, L"Error: must be an 8-bit per channel RGB or RGBA file");
}

}  // namespace
