#include "kit/studio/config_edit.h"

#include <gtest/gtest.h>

#include <string>

namespace kit {
namespace {

using skin::SkinElement;

const ConfigSetting Description{};
const ConfigSetting Middle{SkinElement::MiddleBorder};

struct EditCase {
  const char* Name;
  std::string Text;
  ConfigSetting Setting;
  std::string Value;
  std::string Expected;
};

TEST(StudioConfigEdit, ChangesOnlyTheLinesOfTheSetting) {
  const EditCase cases[] = {
      {"replaces the value, keeps comments and order",
       "; a comment\nDescription=old\nMiddleBorder=middle.png\nLeftBorder=left.png\n", Middle,
       "middleborder.png",
       "; a comment\nDescription=old\nMiddleBorder=middleborder.png\nLeftBorder=left.png\n"},
      {"keeps CR LF and the key's own spelling", "middleborder=a.png\r\nBreak=b.png\r\n", Middle,
       "m.png", "middleborder=m.png\r\nBreak=b.png\r\n"},
      {"keeps a last line without a break", "Break=b.png\nMiddleBorder=a.png", Middle, "m.png",
       "Break=b.png\nMiddleBorder=m.png"},
      {"sets every line that sets it (the last one counts)",
       "Description=a\nBreak=b.png\nDESCRIPTION=b\n", Description, "new words",
       "Description=new words\nBreak=b.png\nDESCRIPTION=new words\n"},
      {"adds a missing setting at the end, ended as the first line",
       "Break=b.png\r\nLeftBorder=l.png", Description, "Blue",
       "Break=b.png\r\nLeftBorder=l.png\r\nDescription=Blue\r\n"},
      {"adds to an empty text", "", Middle, "m.png", "MiddleBorder=m.png\n"},
      {"leaves a similar key alone", "MiddleBorders=x\n MiddleBorder=y\n", Middle, "m.png",
       "MiddleBorders=x\n MiddleBorder=y\nMiddleBorder=m.png\n"},
      {"empties a description", "Description=words\n", Description, "", "Description=\n"},
      {"keeps what follows an end-of-text byte, unread, after the new line",
       "Break=b.png\n\x1aMiddleBorder=old\n", Middle, "m.png",
       "Break=b.png\nMiddleBorder=m.png\n\x1aMiddleBorder=old\n"},
      {"keeps a value's '=' signs out of the key", "Description=a=b\n", Description, "c",
       "Description=c\n"},
  };
  for (const EditCase& test : cases) {
    EXPECT_EQ(WithSetting(test.Text, test.Setting, test.Value), test.Expected) << test.Name;
  }
}

TEST(StudioConfigEdit, RefusesValuesThatWouldEndTheLine) {
  EXPECT_FALSE(RefusedSettingValue(Description, "Blue glass, 2024"));
  EXPECT_FALSE(RefusedSettingValue(Description, ""));
  EXPECT_TRUE(RefusedSettingValue(Description, "two\nlines"));
  EXPECT_TRUE(RefusedSettingValue(Description, "carriage\rreturn"));
  EXPECT_TRUE(RefusedSettingValue(Description, std::string("end\x1atext")));
  EXPECT_TRUE(RefusedSettingValue(Middle, ""));
  EXPECT_TRUE(RefusedSettingValue(Middle, std::string("a\0b", 3)));
  EXPECT_FALSE(RefusedSettingValue(Description, std::string("a\0b", 3)));
}

}  // namespace
}  // namespace kit
