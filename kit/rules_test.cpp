#include "kit/rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kit {
namespace {

// A configuration of one line in a scratch folder, and what lint finds on it.
std::vector<LintFinding> LintOneLine(const std::string& line) {
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "lint_unit";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "empty.png", std::ios::binary).flush();
  std::ofstream(folder / "image.bin", std::ios::binary) << "not a PNG";
  std::ofstream(folder / "skin.txt", std::ios::binary) << line << "\n";
  skin::CompileOptions options;
  options.ImageFolder = folder.string();
  return LintConfiguration((folder / "skin.txt").string(), options);
}

TEST(LintConfigurationTest, FindsWhatIsWrongWithALine) {
  const struct {
    std::string Line;
    LintLevel Level;
    std::string Text;
  } cases[] = {
      {"LeftBorder=", LintLevel::Error, "LeftBorder= names no file"},
      {"LeftBordr=image.bin", LintLevel::Error,
       "'LeftBordr' is not a setting; did you mean 'LeftBorder'?"},
      {" Check=image.bin", LintLevel::Error,
       "a space before the key 'Check'; keys are taken as they stand: write 'Check=' at the "
       "start of the line"},
      {"# Check=image.bin", LintLevel::Error,
       "a line holding '=' is a setting, even after '#'; a comment is a line without '='"},
      {"Close=empty.png", LintLevel::Error, "is empty"},
      {"Close=skin.txt", LintLevel::Error, "is the configuration itself"},
      {"Close=image.bin", LintLevel::Warning,
       "is not a PNG; the dock draws with alpha, so use PNG images"},
      {"Close=imgae.bin", LintLevel::Error, "No such file or directory; did you mean 'image.bin'?"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Line);
    const std::vector<LintFinding> findings = LintOneLine(test.Line);
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings[0].Line, 1);
    EXPECT_EQ(findings[0].Kind, test.Level);
    EXPECT_NE(findings[0].Text.find(test.Text), std::string::npos) << findings[0].Text;
    // What concerns the whole file comes last: here, the count of image lines.
    EXPECT_EQ(findings.back().Line, 0);
  }
}

}  // namespace
}  // namespace kit
