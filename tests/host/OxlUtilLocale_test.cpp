// Number texts do not follow the process locale: under de_DE.UTF-8, whose
// decimal point is ",", FromDouble still writes "." and equal notification
// records give equal change keys. The machines have only the C and POSIX
// locales installed, so the test builds de_DE.UTF-8 with localedef (in the
// target's byte order) into a temporary folder named by LOCPATH, and skips,
// saying why, if it cannot.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "meridel/MeridelExtensionData.h"
#include "meridel/host/OxlUtil.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

#if !defined(_WIN32)

// Switches the process to de_DE.UTF-8, built into a temporary LOCPATH, and
// back to "C" at the end.
class GermanLocale {
 public:
  GermanLocale() {
    char folder[] = "/tmp/meridel-locale-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
      why_ = "mkdtemp failed";
      return;
    }
    folder_ = folder;
    // localedef writes in its own byte order unless told; a big-endian target
    // run under an emulator starts the build machine's localedef.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    const std::string order = "--big-endian ";
#else
    const std::string order = "--little-endian ";
#endif
    const std::string command =
        "localedef " + order + "-i de_DE -f UTF-8 " + folder_ + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      why_ = "localedef -i de_DE -f UTF-8 failed (locale sources not installed?)";
      return;
    }
    setenv("LOCPATH", folder_.c_str(), 1);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
      why_ = "setlocale(LC_ALL, \"de_DE.UTF-8\") refused the built locale";
      return;
    }
    active_ = true;
  }
  ~GermanLocale() {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    if (!folder_.empty()) std::system(("rm -rf " + folder_).c_str());
  }
  bool active() const { return active_; }
  const std::string& why() const { return why_; }

 private:
  std::string folder_;
  std::string why_;
  bool active_ = false;
};

std::string changeKeyOf(double value) {
  MeridelExtensionData::MdlNfyNotificationExtensionData record;
  NfyxNotificationField field(NfyxFieldInfo::Get(kNfyxFieldTolerance));
  field.Double(value);
  record.AddNotificationField(&field);
  OXL::UTF8String key;
  record.ChangeKey(key, OXL::kSnapshotVersionCurrent);
  return key.Value();
}

TEST(OxlUtilLocale, FromDoubleWritesAPointUnderAGermanLocale) {
  const std::string keyInC = changeKeyOf(1.5);
  GermanLocale german;
  if (!german.active()) GTEST_SKIP() << german.why();
  // The locale took effect: the standard conversion writes its comma.
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", 1.5);
  ASSERT_STREQ(text, "1,500000");

  EXPECT_STREQ(OXL::StringUtil::FromDouble(1.5, "%.6f").Value(), "1.500000");
  EXPECT_STREQ(OXL::StringUtil::FromDouble(-1234567.25, "%.6f").Value(), "-1234567.250000");
  EXPECT_STREQ(OXL::StringUtil::FromInt(-42, "%d").Value(), "-42");
  EXPECT_EQ(changeKeyOf(1.5), keyInC);
}

#endif

}  // namespace
