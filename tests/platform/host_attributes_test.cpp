// FAT attributes of host entries, the permissions the read-only bit sets, and the mask rule.
#include "platform/host_attributes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/platform.h"

namespace kavsol {
namespace {

// The file type gives the archive or directory bit, a missing owner's write bit gives read-only,
// and a leading dot gives hidden, except for "." and "..".
TEST(HostAttributes, FromModeAndName) {
  struct Case {
    mode_t mode;
    const char* name;
    uint8_t attr;
  };
  const Case cases[] = {
      {S_IFREG | 0644, "a.txt", kAttrArchive},
      {S_IFREG | 0444, "a.txt", kAttrArchive | kAttrReadOnly},
      {S_IFREG | 0466, "a.txt", kAttrArchive | kAttrReadOnly},  // only the owner's bit counts
      {S_IFREG | 0600, ".profile", kAttrArchive | kAttrHidden},
      {S_IFDIR | 0755, "dir", kAttrDirectory},
      {S_IFDIR | 0555, ".git", kAttrDirectory | kAttrReadOnly | kAttrHidden},
      {S_IFDIR | 0755, "..", kAttrDirectory},
      {S_IFDIR | 0755, ".", kAttrDirectory},
  };
  for (const Case& c : cases) EXPECT_EQ(HostAttributes(c.mode, c.name), c.attr) << c.name;
}

// Read-only takes away all three write bits, 0666 to 0444. Without it only the owner's bit is
// added, 0444 to 0644, so group and others do not get theirs back. The result holds permissions
// alone, without the file type.
TEST(HostAttributes, ReadOnlyClearsEveryWriteBitAndItsAbsenceGivesTheOwnersBack) {
  EXPECT_EQ(ModeForAttributes(S_IFREG | 0666, kAttrReadOnly | kAttrArchive), mode_t{0444});
  EXPECT_EQ(ModeForAttributes(S_IFREG | 0444, kAttrArchive), mode_t{0644});
  EXPECT_EQ(ModeForAttributes(S_IFREG | 0400, 0), mode_t{0600});
  // Hidden and system have no counterpart in the permissions, so 0640 stays as it is.
  EXPECT_EQ(ModeForAttributes(S_IFREG | 0640, kAttrHidden | kAttrSystem), mode_t{0640});
}

TEST(HostAttributes, SearchMaskFindsPlainAndReadOnlyEntriesAlways) {
  EXPECT_TRUE(AttributesMatch(kAttrArchive, 0));
  EXPECT_TRUE(AttributesMatch(kAttrArchive | kAttrReadOnly, kAttrDirectory));
  EXPECT_FALSE(AttributesMatch(kAttrDirectory, 0));
  EXPECT_TRUE(AttributesMatch(kAttrDirectory, kAttrDirectory));
  // Each special bit of the entry must be in the mask: hidden is not covered by the directory bit.
  EXPECT_FALSE(AttributesMatch(kAttrArchive | kAttrHidden, kAttrDirectory));
  EXPECT_TRUE(AttributesMatch(kAttrArchive | kAttrHidden, kAttrAny));
  EXPECT_TRUE(AttributesMatch(kAttrDirectory | kAttrHidden, kAttrAny));
}

}  // namespace
}  // namespace kavsol
