// Extraction of package archives: the footer check, every refusal, and bombs caught while inflating.
#include "core/pet_packages/archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "core/pet_packages/validation.h"
#include "tests/support/package_fixtures.h"

namespace tibbly::core::packages {
namespace {

using test::ZipEntry;
using test::ZipSpec;

struct Extract : ::testing::Test {
  test::TempDir dir;
  std::string archive() const { return dir.path + "/cat.tibbly"; }
  std::string staging() const { return dir.path + "/staging/1-0"; }
  Expected<void> run(const std::string& bytes) {
    test::writeFile(archive(), bytes);
    return extract_archive(archive(), staging());
  }
  static ZipSpec good() { return test::packageZip(test::validManifest(), test::validAtlas()); }
};

TEST_F(Extract, AValidArchiveUnpacksTheThreeFiles) {
  ZipSpec layout = good();
  layout.entries[1].deflate = false;  // stored entries too
  ASSERT_TRUE(run(test::zipBytes(layout)).ok());
  for (const auto& e : layout.entries) EXPECT_EQ(test::readFile(staging() + "/" + e.name), e.data) << e.name;
}

TEST_F(Extract, EntriesWithPermissionsOnlyAreRegularFiles) {
  ZipSpec layout = good();
  for (auto& e : layout.entries) e.unixMode = 0644;
  layout.entries[0].utf8Name = true;  // a flagged name that is UTF-8
  EXPECT_TRUE(run(test::zipBytes(layout)).ok());
}

TEST_F(Extract, AnArchiveThatIsNotARegularFileIsRefusedWithoutBlocking) {
  ASSERT_EQ(::mkfifo(archive().c_str(), 0644), 0);  // opening it for reading would wait for a writer
  EXPECT_EQ(extract_archive(archive(), staging()).error(), "unable to open role package: not a regular file");
  ASSERT_EQ(::unlink(archive().c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", archive().c_str()), 0);
  EXPECT_EQ(extract_archive(archive(), staging()).error(), "unable to open role package: not a regular file");
  ASSERT_EQ(::unlink(archive().c_str()), 0);
  ASSERT_EQ(::mkdir(archive().c_str(), 0755), 0);
  EXPECT_EQ(extract_archive(archive(), staging()).error(), "unable to open role package: Is a directory (os error 21)");
  EXPECT_FALSE(std::filesystem::exists(staging()));
}

TEST_F(Extract, ACommentOfTheLargestSizeIsRead) {
  ZipSpec layout = good();
  layout.comment = std::string(65535, 'c');
  EXPECT_TRUE(run(test::zipBytes(layout)).ok());
}

TEST_F(Extract, Refusals) {
  struct Case {
    const char* what;
    std::function<std::string()> bytes;
    std::string expected;
  };
  auto with = [](const std::function<void(ZipSpec&)>& change) {
    return [change] {
      ZipSpec layout = good();
      change(layout);
      return test::zipBytes(layout);
    };
  };
  const Case cases[] = {
      {"empty file", [] { return std::string(); }, "role package ZIP footer is missing"},
      {"no signature", [] { return std::string(70000, 'x'); }, "role package ZIP footer is missing"},
      {"end record one byte beyond the footer window", [] { return test::zipBytes(good()) + std::string(65536, 'c'); },
       "role package ZIP footer is missing"},
      {"truncated footer", [] { return std::string(100, 'x') + "PK\x05\x06" + std::string(17, '\0'); },
       "role package ZIP footer is truncated"},
      {"nothing but the footer's signature", [] { return std::string("PK\x05\x06"); },
       "role package ZIP footer is truncated"},
      {"zip64 marker", with([](ZipSpec& s) { s.entriesOnDisk = s.totalEntries = 0xFFFF; }),
       "multi-disk and ZIP64 role packages are not supported"},
      {"multi disk", with([](ZipSpec& s) { s.entriesOnDisk = 2; }), "multi-disk and ZIP64 role packages are not supported"},
      {"folder entry added", with([](ZipSpec& s) { s.entries.insert(s.entries.begin(), ZipEntry{"cat/", "", false, {}, {}, 040755, false, false, {}}); }),
       "role package declares 4 entries, expected 3"},
      {"two entries", with([](ZipSpec& s) { s.entries.pop_back(); }), "role package declares 2 entries, expected 3"},
      {"footer lies about the count", with([](ZipSpec& s) {
         s.entries.pop_back();
         s.entriesOnDisk = s.totalEntries = 3;
       }), "*"},
      {"traversal", with([](ZipSpec& s) { s.entries[0].name = "../pet.json"; }), "unsafe ZIP path: ../pet.json"},
      {"absolute", with([](ZipSpec& s) { s.entries[0].name = "/pet.json"; }), "unsafe ZIP path: /pet.json"},
      {"deep traversal", with([](ZipSpec& s) { s.entries[0].name = "a/../../pet.json"; }), "unsafe ZIP path: a/../../pet.json"},
      {"nested", with([](ZipSpec& s) { s.entries[0].name = "cat/pet.json"; }), "nested ZIP path is not allowed: cat/pet.json"},
      {"dot slash", with([](ZipSpec& s) { s.entries[0].name = "./pet.json"; }), "nested ZIP path is not allowed: ./pet.json"},
      {"climb back", with([](ZipSpec& s) { s.entries[0].name = "a/../pet.json"; }), "nested ZIP path is not allowed: a/../pet.json"},
      {"not utf-8", with([](ZipSpec& s) { s.entries[0].name = "pet\xff.json"; }), "ZIP file name must be valid UTF-8"},
      {"a lone continuation byte", with([](ZipSpec& s) { s.entries[0].name = "pet\x80.json"; }),
       "ZIP file name must be valid UTF-8"},
      {"flagged utf-8, is not", with([](ZipSpec& s) {
         s.entries[1].name = "atlas\xc3\x28.json";
         s.entries[1].utf8Name = true;
       }), "ZIP file name must be valid UTF-8"},
      {"unexpected", with([](ZipSpec& s) { s.entries[0] = ZipEntry{"readme.txt", "hi", true, {}, {}, 0100644, false, false, {}}; }),
       "unexpected file in role package: readme.txt"},
      // Well-formed UTF-8 of every length gets as far as the file-name check.
      {"flagged utf-8 of two, three and four bytes", with([](ZipSpec& s) {
         s.entries[0] = ZipEntry{"caf\xc3\xa9-\xe7\x8c\xab-\xf0\x9f\x90\x88.txt", "hi", true, {}, {}, 0100644, false, false, {}};
         s.entries[0].utf8Name = true;
       }), "unexpected file in role package: caf\xc3\xa9-\xe7\x8c\xab-\xf0\x9f\x90\x88.txt"},
      {"duplicate", with([](ZipSpec& s) { s.entries[2] = s.entries[0]; }), "duplicate file in role package: pet.json*"},
      {"symlink", with([](ZipSpec& s) {
         s.entries[2].data = "/etc/passwd";
         s.entries[2].unixMode = 0120777;
       }), "ZIP entry must be a regular file: atlas.png"},
      {"folder named like a file", with([](ZipSpec& s) { s.entries[1].unixMode = 040755; }),
       "ZIP entry must be a regular file: atlas.json"},
      {"fifo", with([](ZipSpec& s) { s.entries[2].unixMode = 010644; }), "ZIP entry must be a regular file: atlas.png"},
      {"character device", with([](ZipSpec& s) { s.entries[2].unixMode = 020644; }),
       "ZIP entry must be a regular file: atlas.png"},
      {"block device", with([](ZipSpec& s) { s.entries[2].unixMode = 060644; }),
       "ZIP entry must be a regular file: atlas.png"},
      {"socket", with([](ZipSpec& s) { s.entries[2].unixMode = 0140644; }), "ZIP entry must be a regular file: atlas.png"},
      {"bzip2", with([](ZipSpec& s) { s.entries[1].method = 12; }),
       "unable to extract atlas.json: Compression method not supported"},
      {"lzma", with([](ZipSpec& s) { s.entries[1].method = 14; }),
       "unable to extract atlas.json: Compression method not supported"},
      {"encrypted", with([](ZipSpec& s) { s.entries[1].encrypted = true; }), "encrypted ZIP entry is not allowed: atlas.json"},
      {"declared over the limit", with([](ZipSpec& s) { s.entries[0].declaredSize = 1048577; }), "pet.json exceeds its size limit"},
      {"corrupt crc", with([](ZipSpec& s) { s.entries[1].crc = 12345; }), "unable to extract atlas.json: *"},
  };
  for (const auto& c : cases) {
    auto r = run(c.bytes());
    ASSERT_FALSE(r.ok()) << c.what;
    if (c.expected == "*") continue;
    if (c.expected.back() == '*') {
      EXPECT_EQ(r.error().rfind(c.expected.substr(0, c.expected.size() - 1), 0), 0u) << c.what << ": " << r.error();
    } else {
      EXPECT_EQ(r.error(), c.expected) << c.what;
    }
  }
}

// Names at the borders of each UTF-8 length, of the surrogates and of the last code point: the valid
// ones (each ending the name) get as far as the file-name check, the others are refused as not UTF-8.
TEST_F(Extract, NamesAtTheBordersOfUtf8) {
  struct Case {
    const char* what;
    std::string name;
    bool utf8;
  };
  const Case cases[] = {
      {"U+007F in two bytes (overlong)", "a-\xc1\xbf", false},
      {"U+0080", "a-\xc2\x80", true},
      {"U+07FF in three bytes (overlong)", "a-\xe0\x9f\xbf", false},
      {"U+0800", "a-\xe0\xa0\x80", true},
      {"U+D7FF", "a-\xed\x9f\xbf", true},
      {"U+D800", "a-\xed\xa0\x80", false},
      {"U+DFFF", "a-\xed\xbf\xbf", false},
      {"U+E000", "a-\xee\x80\x80", true},
      {"U+FFFF in four bytes (overlong)", "a-\xf0\x8f\xbf\xbf", false},
      {"U+10000", "a-\xf0\x90\x80\x80", true},
      {"U+10FFFF", "a-\xf4\x8f\xbf\xbf", true},
      {"U+110000", "a-\xf4\x90\x80\x80", false},
      {"cut short at the end", "a-\xe7\x8c", false},
  };
  for (const auto& c : cases) {
    ZipSpec layout = good();
    layout.entries[0].name = c.name;
    EXPECT_EQ(run(test::zipBytes(layout)).error(),
              c.utf8 ? "unexpected file in role package: " + c.name : "ZIP file name must be valid UTF-8")
        << c.what;
  }
}

// Archives built to make the footer check count something other than what the ZIP reader reads:
// each is refused before the reader sees its directory.
TEST_F(Extract, FootersThatDisagreeWithTheDirectoryAreRefused) {
  auto with = [](const std::function<void(ZipSpec&)>& change) {
    return [change] {
      ZipSpec layout = good();
      change(layout);
      return test::zipBytes(layout);
    };
  };
  auto le = [](uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
  };
  // An end record claiming three entries in a directory of `size` bytes at `offset`.
  auto endRecord = [&](uint32_t size, uint32_t offset, const std::string& comment = "") {
    return le(0x06054b50, 4) + le(0, 2) + le(0, 2) + le(3, 2) + le(3, 2) + le(size, 4) + le(offset, 4) +
           le(static_cast<uint32_t>(comment.size()), 2) + comment;
  };
  // Signature, disk, where the ZIP64 record is (8 bytes), number of disks.
  auto zip64Locator = [&] { return le(0x07064b50, 4) + le(0, 4) + le(0, 4) + le(0, 4) + le(1, 4); };
  struct Case {
    const char* what;
    std::function<std::string()> bytes;
    std::string expected;
  };
  const Case cases[] = {
      // The real record names a directory of four entries (a large one would be millions); a
      // fake one in its comment vouches for three.
      {"fake end record in the comment", [&] {
         ZipSpec layout = good();
         layout.entries.push_back(ZipEntry{"extra.txt", "x", false, {}, {}, 0100644, false, false, {}});
         layout.totalEntries = layout.entriesOnDisk = 4;
         const std::string real = test::zipBytes(layout);
         // Appended as the comment of the real record: the record's comment length grows to match.
         const std::string fake = endRecord(46 + 8, 0);
         std::string bytes = real.substr(0, real.size() - 2) + le(static_cast<uint32_t>(fake.size()), 2) + fake;
         return bytes;
       },
       "invalid role package ZIP: more than one end of central directory record"},
      {"fake end record whose directory matches its place", [&] {
         // The fake points at a made-up directory inside the comment itself, ending where it starts.
         const std::string real = test::zipBytes(good());
         const std::string fakeDirectory(100, 'd');
         const uint32_t fakeAt = static_cast<uint32_t>(real.size());
         const std::string fake = fakeDirectory + endRecord(100, fakeAt);
         return real.substr(0, real.size() - 2) + le(static_cast<uint32_t>(fake.size()), 2) + fake;
       },
       "invalid role package ZIP: more than one end of central directory record"},
      {"directory ends before the end record", [&] {
         const std::string real = test::zipBytes(good());
         // Junk between the directory and its end record; the offsets still name the directory.
         return real.substr(0, real.size() - 22) + std::string(40, '\0') + real.substr(real.size() - 22);
       },
       "invalid role package ZIP: the central directory does not end where the end record says"},
      {"directory said to run past the end record", [&] {
         std::string bytes = test::zipBytes(good());
         const size_t sizeAt = bytes.size() - 22 + 12;
         uint32_t size = 0;
         for (int i = 3; i >= 0; --i) size = (size << 8) | static_cast<unsigned char>(bytes[sizeAt + i]);
         bytes.replace(sizeAt, 4, le(size + 1000, 4));
         return bytes;
       },
       "invalid role package ZIP: the central directory does not end where the end record says"},
      // A ZIP64 locator in front of a record sends readers to a ZIP64 record with counts and
      // offsets of its own, past every check on the 32-bit fields.
      {"ZIP64 locator between the directory and the end record", [&] {
         std::string bytes = test::zipBytes(good());
         const size_t endAt = bytes.size() - 22;
         uint32_t size = 0;
         for (int i = 3; i >= 0; --i) size = (size << 8) | static_cast<unsigned char>(bytes[endAt + 12 + i]);
         std::string end = bytes.substr(endAt);
         end.replace(12, 4, le(size + 20, 4));  // the directory, so its size says, runs up to the record
         return bytes.substr(0, endAt) + zip64Locator() + end;
       },
       "multi-disk and ZIP64 role packages are not supported"},
      {"ZIP64 locator before a fake end record in the comment", [&] {
         const std::string real = test::zipBytes(good());
         const std::string fake = zip64Locator() + endRecord(0xFFFFFFFF, 0xFFFFFFFF);
         return real.substr(0, real.size() - 2) + le(static_cast<uint32_t>(fake.size()), 2) + fake;
       },
       "multi-disk and ZIP64 role packages are not supported"},
      // The locator takes the file's first 20 bytes, right in front of the only record.
      {"ZIP64 locator at the very start of the file", [&] { return zip64Locator() + endRecord(0, 20); },
       "multi-disk and ZIP64 role packages are not supported"},
      {"NUL in a stored name", with([](ZipSpec& s) { s.entries[0].name = std::string("pet.json\0/../../x", 17); }),
       "unsafe ZIP path: pet.json\\0/../../x"},
      {"NUL at the end of a stored name", with([](ZipSpec& s) { s.entries[2].name = std::string("atlas.png\0", 10); }),
       "unsafe ZIP path: atlas.png\\0"},
  };
  for (const auto& c : cases) {
    auto r = run(c.bytes());
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.expected) << c.what;
  }
}

TEST_F(Extract, ArchiveSizeLimit) {
  // Grown with zeros (sparse): the size check runs before anything is read.
  test::writeFile(archive(), test::zipBytes(good()));
  ASSERT_EQ(::truncate(archive().c_str(), static_cast<off_t>(kArchiveLimit + 1)), 0);
  auto r = extract_archive(archive(), staging());
  EXPECT_EQ(r.error(), "role package is too large: 104857601 bytes");
  ASSERT_EQ(::truncate(archive().c_str(), static_cast<off_t>(kArchiveLimit)), 0);
  r = extract_archive(archive(), staging());
  EXPECT_EQ(r.error(), "role package ZIP footer is missing") << "exactly 100 MiB passes the size check";
}

TEST_F(Extract, ADeflateBombThatUnderstatesItsSizeIsStoppedWhileInflating) {
  ZipSpec layout = good();
  layout.entries[0].data = std::string(2 * 1024 * 1024, ' ');  // 2 MiB of blanks deflate to a few KiB
  layout.entries[0].declaredSize = 100;
  auto r = run(test::zipBytes(layout));
  EXPECT_EQ(r.error(), "actual extracted bytes exceed limits at pet.json");
  struct stat st {};
  ASSERT_EQ(::stat((staging() + "/pet.json").c_str(), &st), 0) << "the partial file stays for the caller";
  EXPECT_LE(st.st_size, static_cast<off_t>(kPetJsonLimit));
}

TEST_F(Extract, DeclaredSizesTogetherAtAndOverTheTotalLimit) {
  // atlas.png and atlas.json, each at its own limit, fill the 200 MiB total and leave no room for
  // pet.json: an empty one fits, a single byte does not.
  ZipSpec layout;
  layout.entries.resize(3);
  layout.entries[0].name = "atlas.png";
  layout.entries[0].data = std::string(199'229'440, '\0');
  layout.entries[1].name = "atlas.json";
  layout.entries[1].data = std::string(10'485'760, ' ');
  layout.entries[2].name = "pet.json";
  const std::string atLimit = test::zipBytes(layout);
  EXPECT_TRUE(run(atLimit).ok()) << "exactly 209,715,200 bytes in all";
  std::filesystem::remove_all(staging());  // what the refused run leaves must be its own
  layout.entries[2].data = "x";
  EXPECT_EQ(run(test::zipBytes(layout)).error(), "role package extracted size exceeds limit");
  struct stat st {};
  ASSERT_EQ(::stat((staging() + "/atlas.png").c_str(), &st), 0) << "entries before the refused one stay";
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), kAtlasPngLimit);
  EXPECT_NE(::stat((staging() + "/pet.json").c_str(), &st), 0) << "the refused entry was never created";
}

TEST_F(Extract, FileLimits) {
  EXPECT_EQ(file_limit("pet.json"), 1048576u);
  EXPECT_EQ(file_limit("atlas.json"), 10485760u);
  EXPECT_EQ(file_limit("atlas.png"), 199229440u);
  EXPECT_EQ(file_limit("readme.txt"), 0u);
}

}  // namespace
}  // namespace tibbly::core::packages
