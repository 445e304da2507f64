// The files the tests keep for a person to listen to or look at (sounds, pictures, raw bytes)
// share one folder between runs at once: each writer puts a new file whole under the name, so
// that one who opened the old file reads it whole, and leaves nothing else beside it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "png_read.h"
#include "png_write.h"
#include "temp_dir.h"
#include "test_picture.h"
#include "wav_out.h"

namespace {

std::set<std::string> kept_names(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

std::string read_held(int fd) {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = pread(fd, buf, sizeof buf, off_t(out.size()))) > 0;) out.append(buf, size_t(n));
  return out;
}

TEST(KeptOutput, ANewFileReplacesTheOldWholeUnderItsNameAndLeavesNothingBeside) {
  const std::vector<uint8_t> red(4 * 4 * 4, 0x80), blue(8 * 2 * 4, 0x20);
  const std::vector<float> low(2 * 480, 0.25f), high(2 * 960, -0.5f);
  const std::string bytes_a(300, 'a'), bytes_b(70, 'b');
  const struct {
    const char* what;
    const char* name;
    std::function<bool(const std::string&, int)> write;  // version 0 or 1 of the file
  } writers[] = {
      {"write_wav", "tone.wav", [&](const std::string& p, int v) { return write_wav(p, v ? high : low); }},
      {"write_rgba_png", "frame.png",
       [&](const std::string& p, int v) { return v ? write_rgba_png(p, blue.data(), 8, 2) : write_rgba_png(p, red.data(), 4, 4); }},
      {"put_test_png", "picture.png",
       [&](const std::string& p, int v) {
         return bool(v ? put_test_png(p, blue.data(), 8, 2) : put_test_png(p, red.data(), 4, 4));
       }},
      {"replace_file", "pixels.rgba",
       [&](const std::string& p, int v) {
         const std::string& b = v ? bytes_b : bytes_a;
         return replace_file(p, {{b.data(), b.size()}});
       }},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.what);
    TempDir dir;
    const std::string path = dir / w.name;
    ASSERT_TRUE(w.write(path, 0));
    const std::string first = read_file(path);
    ASSERT_FALSE(first.empty());
    // A reader that opened the file before the next write.
    const int held = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_TRUE(w.write(path, 1));
    const std::string seen = read_held(held);
    EXPECT_TRUE(seen == first) << "the file opened before the second write reads " << seen.size()
                               << " bytes, not the " << first.size() << " it held: it changed under its reader";
    close(held);
    const std::string second = read_file(path);
    EXPECT_NE(second, first);
    EXPECT_EQ(kept_names(dir.path()), std::set<std::string>{w.name});
  }
  // The pictures read back as the last write.
  TempDir dir;
  ASSERT_TRUE(write_rgba_png(dir / "last.png", red.data(), 4, 4));
  ASSERT_TRUE(write_rgba_png(dir / "last.png", blue.data(), 8, 2));
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> back;
  ASSERT_TRUE(read_rgba_png(dir / "last.png", &width, &height, &back));
  EXPECT_EQ(width, 8u);
  EXPECT_EQ(height, 2u);
  EXPECT_EQ(back, blue);
}

TEST(KeptOutput, AWriteThatCannotBeMadeLeavesNoTemporary) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "taken.png").c_str(), 0777), 0);  // a folder under the picture's name
  const std::vector<uint8_t> px(4, 0xFF);
  EXPECT_FALSE(write_rgba_png(dir / "taken.png", px.data(), 1, 1));
  EXPECT_FALSE(put_test_png(dir / "taken.png", px.data(), 1, 1));
  EXPECT_FALSE(write_wav(dir / "missing/tone.wav", {0.0f, 0.0f}));
  EXPECT_EQ(kept_names(dir.path()), std::set<std::string>{"taken.png"});
}

TEST(KeptOutput, ATemporaryEndsAsItsFileDoesAndIsNeverTakenTwice) {
  const struct {
    std::string path, ending;
  } cases[] = {{"/x/sound-chord.wav", ".wav"}, {"a.b/frame.png", ".png"}, {"dir.d/noext", ""}, {".hidden", ""}};
  for (const auto& c : cases) {
    const std::string a = temporary_beside(c.path), b = temporary_beside(c.path);
    EXPECT_NE(a, b) << c.path;
    EXPECT_EQ(a.rfind(c.path + ".", 0), 0u) << a;
    EXPECT_EQ(a.substr(a.size() - c.ending.size()), c.ending) << a;
    EXPECT_EQ(a.find('/', c.path.size()), std::string::npos) << a;
  }
}

}  // namespace
