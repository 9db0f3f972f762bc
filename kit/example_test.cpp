#include "kit/example.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/folder_test.h"
#include "platform/output.h"
#include "platform/platform.h"

namespace kit {
namespace {

using ExampleTest = platform::FolderTest;

const std::string SourceExample = std::string(EXAMPLES_DIR) + "/blue";

// The example of an install is found from the program's own place: beside
// it on Windows, in the share folder of its prefix elsewhere; the build's
// folders follow, once each.
TEST(ExampleFoldersTest, BeginBesideTheProgramAndEndWithTheSourceTree) {
  const bool windows = platform::IsFolderSeparator('\\');
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/opt/liverypress/bin/Liverykit", windows
                                             ? "/opt/liverypress/bin\\examples\\blue"
                                             : "/opt/liverypress/share/liverypress/examples/blue"},
      {"/home/ann/lp//bin//Liverykit", windows ? "/home/ann/lp//bin\\examples\\blue"
                                               : "/home/ann/lp/share/liverypress/examples/blue"},
      {"/bin/Liverykit", windows ? "/bin\\examples\\blue" : "/share/liverypress/examples/blue"},
      {"C:\\Programs\\Liverypress\\Liverykit.exe",
       windows ? "C:\\Programs\\Liverypress\\examples\\blue" : ""},
      {"C:\\Liverykit.exe", windows ? "C:\\examples\\blue" : ""},
  };
  for (const auto& [program, first] : cases) {
    const std::vector<std::string> folders = ExampleFoldersFor(program);
    ASSERT_FALSE(folders.empty()) << program;
    if (!first.empty()) {
      EXPECT_EQ(folders.front(), first) << program;
    }
    EXPECT_EQ(folders.back(), SourceExample) << program;
    EXPECT_EQ(std::count(folders.begin(), folders.end(), SourceExample), 1) << program;
  }
  // With no program's name, the build's folders alone.
  EXPECT_EQ(ExampleFoldersFor("").back(), SourceExample);
}

TEST(ExampleFoldersTest, TheRunningProgramsFindTheSourceTreesExample) {
  const platform::Result<std::string> program = platform::ProgramPath();
  ASSERT_TRUE(program) << program.error().Text;
  EXPECT_NE(std::filesystem::path(*program).filename().string().find("unit_tests"),
            std::string::npos)
      << *program;
  const platform::Result<platform::FileInfo> info = platform::InspectPath(*program);
  ASSERT_TRUE(info) << info.error().Text;
  EXPECT_TRUE(info->IsRegular);
  const std::vector<std::string> folders = ExampleFolders();
  const platform::Result<ExampleFiles> example = FindExample(folders);
  ASSERT_TRUE(example) << example.error().Text;
  EXPECT_EQ(example->Folder, SourceExample);
}

// The configuration first, then each image it names once, in its order.
TEST_F(ExampleTest, FindsTheFirstFolderHoldingTheConfiguration) {
  std::filesystem::create_directory(folder_ / "second");
  Write("second/blue.txt",
        "Description=x\nLeftBorder=left.png\nRecycler=r.png\n"
        "RecyclerFull=r.png\n");
  const std::vector<std::string> folders = {Path("first"), Path("second"), SourceExample};
  const platform::Result<ExampleFiles> example = FindExample(folders);
  ASSERT_TRUE(example) << example.error().Text;
  EXPECT_EQ(example->Folder, Path("second"));
  EXPECT_EQ(example->Names, (std::vector<std::string>{"blue.txt", "left.png", "r.png"}));

  const platform::Result<ExampleFiles> shipped =
      FindExample(std::vector<std::string>{SourceExample});
  ASSERT_TRUE(shipped) << shipped.error().Text;
  EXPECT_EQ(shipped->Names.size(), 16u);
}

TEST_F(ExampleTest, RefusesWhatIsNoExample) {
  const std::vector<std::string> none = {Path("a"), Path("b")};
  const platform::Result<ExampleFiles> missing = FindExample(none);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text,
            "the bundled example is not installed: no blue.txt in " + Path("a") + ", " + Path("b"));

  for (const std::string image : {"../left.png", "sub/left.png", "/left.png"}) {
    Write("blue.txt", "LeftBorder=" + image + "\n");
    const platform::Result<ExampleFiles> outside =
        FindExample(std::vector<std::string>{folder_.string()});
    ASSERT_FALSE(outside) << image;
    EXPECT_NE(outside.error().Text.find("which is not a file in its folder"), std::string::npos)
        << outside.error().Text;
  }
}

// The copies are the example's bytes, and nothing is in place before the
// commit.
TEST_F(ExampleTest, CopiesEveryFileThroughTheOutputs) {
  const platform::Result<ExampleFiles> example =
      FindExample(std::vector<std::string>{SourceExample});
  ASSERT_TRUE(example) << example.error().Text;
  std::filesystem::create_directory(folder_ / "copy");
  platform::OutputSet outputs;
  ASSERT_TRUE(CopyExampleInto(*example, Path("copy"), outputs));
  EXPECT_FALSE(platform::NameExists(Path("copy/blue.txt")));
  ASSERT_TRUE(outputs.Commit());
  for (const std::string& name : example->Names) {
    std::ifstream copied(folder_ / "copy" / name, std::ios::binary);
    std::ifstream original(SourceExample + "/" + name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}),
              std::string(std::istreambuf_iterator<char>(original), {}))
        << name;
  }

  // An image that is gone fails, and the set leaves nothing behind.
  ExampleFiles broken = *example;
  broken.Names.push_back("gone.png");
  platform::OutputSet failing;
  std::filesystem::create_directory(folder_ / "failed");
  const platform::Status copied = CopyExampleInto(broken, Path("failed"), failing);
  ASSERT_FALSE(copied);
  EXPECT_NE(copied.error().Text.find("gone.png"), std::string::npos);
  failing.Discard();
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "failed"));
}

}  // namespace
}  // namespace kit
