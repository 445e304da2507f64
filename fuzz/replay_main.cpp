// Plain driver of the fuzz targets, without libFuzzer: `fuzz_replay TARGET PATH...` runs the named
// target once on every file named after it or found in the folders named there (not
// recursively), in name order, and prints how many it ran. A crash or a sanitizer report ends it
// as it would end the fuzzer.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "replay_registry.h"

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
  const FuzzReplayTarget* target = nullptr;
  for (const FuzzReplayTarget* t = kFuzzReplayTargets; argc > 1 && t->name; ++t)
    if (strcmp(t->name, argv[1]) == 0) target = t;
  if (!target) {
    if (argc > 1) fprintf(stderr, "replay: no target %s\n", argv[1]);
    fprintf(stderr, "usage: fuzz_replay TARGET FILE|FOLDER...; the targets are:\n");
    for (const FuzzReplayTarget* t = kFuzzReplayTargets; t->name; ++t) fprintf(stderr, "  %s\n", t->name);
    return 2;
  }
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) {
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
    target->run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  printf("replay: %zu input(s) ran\n", files.size());
  return 0;
}
