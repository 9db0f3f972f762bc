#include "kit/rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kit {
namespace {

// A configuration of one line in a scratch folder of the test's own, and
// what lint finds on it.
std::vector<LintFinding> LintOneLine(const std::string& line) {
  const std::filesystem::path folder =
      std::filesystem::path(testing::TempDir()) /
      ("lint_unit_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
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
      {"Close=image.bin", LintLevel::Error,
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

// An image named on many lines is read once, and its findings stand on
// each line under the name that line gives it.
TEST(LintConfigurationTest, AnImageOnManyLinesIsReportedOnEachUnderItsName) {
  const std::vector<LintFinding> findings =
      LintOneLine("Close=image.bin\nCheck=./image.bin\nBreak=image.bin");
  std::vector<std::pair<long long, std::string>> notPng;
  for (const LintFinding& finding : findings) {
    if (finding.Topic == LintTopic::NotPng) {
      notPng.emplace_back(finding.Line, finding.Text.substr(finding.Text.rfind('/') + 1));
    }
  }
  const std::vector<std::pair<long long, std::string>> expected = {
      {1, "image.bin' is not a PNG; the dock draws with alpha, so use PNG images"},
      {2, "image.bin' is not a PNG; the dock draws with alpha, so use PNG images"},
      {3, "image.bin' is not a PNG; the dock draws with alpha, so use PNG images"}};
  EXPECT_EQ(notPng, expected);
  EXPECT_NE(findings[1].Text.find("/./image.bin'"), std::string::npos) << findings[1].Text;
}

// A failed compile is explained by the first error of a rule that explains
// its kind, on its line, and by nothing else.
TEST(ExplainFailureTest, TheRulesThatExplainTheFailure) {
  const std::filesystem::path folder =
      std::filesystem::path(testing::TempDir()) / "explain_unit";  // this test's alone
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "skin.txt", std::ios::binary) << "Close=none.png\nLeftBordr=x\n";
  skin::CompileOptions options;
  options.ImageFolder = folder.string();
  const std::string config = (folder / "skin.txt").string();
  const struct {
    skin::CompileFailureKind Kind;
    long long Line;
    skin::ImageFault Fault;
    std::string Explained;  // the start of the error's text; empty for none
  } cases[] = {
      {skin::CompileFailureKind::ImageRefused, 1, skin::ImageFault::Missing,
       "cannot open the image"},
      {skin::CompileFailureKind::ImageRefused, 1, skin::ImageFault::TooLarge, ""},
      {skin::CompileFailureKind::ParseError, 2, skin::ImageFault::None,
       "'LeftBordr' is not a setting"},
      {skin::CompileFailureKind::ParseError, 1, skin::ImageFault::None, ""},
      {skin::CompileFailureKind::WrongImageCount, 0, skin::ImageFault::None,
       "1 image line, not 15"},
      {skin::CompileFailureKind::ConfigReadError, 0, skin::ImageFault::None, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Line);
    skin::CompileFailure failure;
    failure.Kind = test.Kind;
    failure.Line = test.Line;
    failure.Image.Fault = test.Fault;
    const std::optional<LintFinding> explained = ExplainFailure(config, options, failure);
    if (test.Explained.empty()) {
      EXPECT_FALSE(explained.has_value()) << explained->Text;
      continue;
    }
    ASSERT_TRUE(explained.has_value());
    EXPECT_EQ(explained->Kind, LintLevel::Error);
    EXPECT_TRUE(explained->Text.starts_with(test.Explained)) << explained->Text;
  }
}

}  // namespace
}  // namespace kit
