// Plain driver of a fuzz target, without libFuzzer: runs the target once on every file named on
// the command line or found in the folders named there (not recursively), in name order, and
// prints how many it ran. A crash or a sanitizer report ends it as it would end the fuzzer.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_target.h"

static bool read_file(const std::string& path, std::string* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out->append(buf, n);
  const bool ok = !ferror(f);
  fclose(f);
  return ok;
}

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    struct stat st;
    if (stat(argv[i], &st) != 0) {
      fprintf(stderr, "replay: %s: no such file or folder\n", argv[i]);
      return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
      files.push_back(argv[i]);
      continue;
    }
    DIR* d = opendir(argv[i]);
    if (!d) return 1;
    std::vector<std::string> here;
    while (dirent* e = readdir(d)) {
      const std::string p = std::string(argv[i]) + "/" + e->d_name;
      if (e->d_name[0] != '.' && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) here.push_back(p);
    }
    closedir(d);
    std::sort(here.begin(), here.end());
    files.insert(files.end(), here.begin(), here.end());
  }
  for (const std::string& f : files) {
    std::string bytes;
    if (!read_file(f, &bytes)) {
      fprintf(stderr, "replay: cannot read %s\n", f.c_str());
      return 1;
    }
    fprintf(stderr, "replay: %s\n", f.c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  printf("replay: %zu input(s) ran\n", files.size());
  return 0;
}
