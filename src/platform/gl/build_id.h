// Which build is running: the release and the source revision it was built from.
#pragma once
#include <cstddef>

const char* qz_build_version();  // "v0.3.0"; null or empty for a build between releases
const char* qz_build_id();       // the first 12 hex digits of the revision
const char* qz_build_commit();   // the 40 hex digits of the revision
int qz_build_dirty();            // nonzero when built from a modified source tree
// "Vantrel <release> (commit <id>)": what --version prints and the player log's build line says.
void qz_build_describe(char* out, size_t size);
