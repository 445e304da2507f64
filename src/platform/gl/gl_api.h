// The renderer's table of GL entry points: one global pointer per GL function the renderer
// uses, filled through the loader each time a context becomes current. Every GL call of the
// renderer goes through these pointers, so a call layer can sit on them.
#pragma once
#include <GL/glcorearb.h>

#include <cstdint>

// X(return type, name, parameters) for every required entry point, in loading order.
#define QZGL_REQUIRED_ENTRIES(X)                                                                        \
  X(const GLubyte*, glGetString, (GLenum))                                                              \
  X(const GLubyte*, glGetStringi, (GLenum, GLuint))                                                     \
  X(void, glGetIntegerv, (GLenum, GLint*))                                                              \
  X(void, glGenTextures, (GLsizei, GLuint*))                                                            \
  X(void, glDeleteTextures, (GLsizei, const GLuint*))                                                   \
  X(void, glBindTexture, (GLenum, GLuint))                                                              \
  X(void, glTexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))   \
  X(void, glTexSubImage2D, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)) \
  X(void, glCopyTexSubImage2D, (GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei))            \
  X(void, glActiveTexture, (GLenum))                                                                    \
  X(void, glTexParameteri, (GLenum, GLenum, GLint))                                                     \
  X(void, glPixelStorei, (GLenum, GLint))                                                               \
  X(void, glClearColor, (GLfloat, GLfloat, GLfloat, GLfloat))                                           \
  X(void, glClear, (GLbitfield))                                                                        \
  X(void, glFlush, ())                                                                                  \
  X(void, glViewport, (GLint, GLint, GLsizei, GLsizei))                                                 \
  X(GLenum, glGetError, ())                                                                             \
  X(void, glEnable, (GLenum))                                                                           \
  X(void, glDisable, (GLenum))                                                                          \
  X(void, glBlendFunc, (GLenum, GLenum))                                                                \
  X(void, glGenVertexArrays, (GLsizei, GLuint*))                                                        \
  X(void, glBindVertexArray, (GLuint))                                                                  \
  X(void, glGenBuffers, (GLsizei, GLuint*))                                                             \
  X(void, glBindBuffer, (GLenum, GLuint))                                                               \
  X(void, glBufferData, (GLenum, GLsizeiptr, const void*, GLenum))                                      \
  X(void, glBindBufferBase, (GLenum, GLuint, GLuint))                                                   \
  X(void, glBindBufferRange, (GLenum, GLuint, GLuint, GLintptr, GLsizeiptr))                            \
  X(void, glEnableVertexAttribArray, (GLuint))                                                          \
  X(void, glVertexAttribPointer, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*))              \
  X(void, glVertexAttribDivisor, (GLuint, GLuint))                                                      \
  X(GLuint, glCreateShader, (GLenum))                                                                   \
  X(void, glDeleteShader, (GLuint))                                                                     \
  X(void, glShaderSource, (GLuint, GLsizei, const GLchar* const*, const GLint*))                        \
  X(void, glCompileShader, (GLuint))                                                                    \
  X(void, glGetShaderiv, (GLuint, GLenum, GLint*))                                                      \
  X(void, glGetShaderInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*))                                     \
  X(GLuint, glCreateProgram, ())                                                                        \
  X(void, glDeleteProgram, (GLuint))                                                                    \
  X(void, glAttachShader, (GLuint, GLuint))                                                             \
  X(void, glLinkProgram, (GLuint))                                                                      \
  X(void, glGetProgramiv, (GLuint, GLenum, GLint*))                                                     \
  X(void, glUseProgram, (GLuint))                                                                       \
  X(GLint, glGetUniformLocation, (GLuint, const GLchar*))                                               \
  X(void, glUniform2f, (GLint, GLfloat, GLfloat))                                                       \
  X(void, glUniform1i, (GLint, GLint))                                                                  \
  X(void, glUniform1f, (GLint, GLfloat))                                                                \
  X(void, glDrawArrays, (GLenum, GLint, GLsizei))                                                       \
  X(void, glDrawArraysInstanced, (GLenum, GLint, GLsizei, GLsizei))                                     \
  X(void, glDrawElements, (GLenum, GLsizei, GLenum, const void*))                                       \
  X(void, glGenFramebuffers, (GLsizei, GLuint*))                                                        \
  X(void, glBindFramebuffer, (GLenum, GLuint))                                                          \
  X(void, glFramebufferTexture2D, (GLenum, GLenum, GLenum, GLuint, GLint))                              \
  X(GLenum, glCheckFramebufferStatus, (GLenum))                                                         \
  X(void, glReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                        \
  X(void, glGenRenderbuffers, (GLsizei, GLuint*))                                                       \
  X(void, glDeleteFramebuffers, (GLsizei, const GLuint*))                                               \
  X(void, glDeleteRenderbuffers, (GLsizei, const GLuint*))                                              \
  X(void, glBindRenderbuffer, (GLenum, GLuint))                                                         \
  X(void, glRenderbufferStorage, (GLenum, GLenum, GLsizei, GLsizei))                                    \
  X(void, glFramebufferRenderbuffer, (GLenum, GLenum, GLenum, GLuint))                                  \
  X(void, glDeleteBuffers, (GLsizei, const GLuint*))                                                    \
  X(void, glDepthFunc, (GLenum))                                                                        \
  X(void, glDepthMask, (GLboolean))                                                                     \
  X(void, glCullFace, (GLenum))                                                                         \
  X(void, glBlitFramebuffer, (GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum)) \
  X(void, glFrontFace, (GLenum))                                                                        \
  X(void, glColorMask, (GLboolean, GLboolean, GLboolean, GLboolean))                                    \
  X(void, glBlendEquation, (GLenum))                                                                    \
  X(void, glBlendEquationSeparate, (GLenum, GLenum))                                                    \
  X(void, glBlendFuncSeparate, (GLenum, GLenum, GLenum, GLenum))                                        \
  X(void, glBlendColor, (GLfloat, GLfloat, GLfloat, GLfloat))                                           \
  X(void, glUniform3f, (GLint, GLfloat, GLfloat, GLfloat))                                              \
  X(void, glUniform3fv, (GLint, GLsizei, const GLfloat*))                                               \
  X(void, glUniform4f, (GLint, GLfloat, GLfloat, GLfloat, GLfloat))                                     \
  X(void, glUniform4fv, (GLint, GLsizei, const GLfloat*))                                               \
  X(void, glUniformMatrix3fv, (GLint, GLsizei, GLboolean, const GLfloat*))                              \
  X(void, glUniformMatrix4fv, (GLint, GLsizei, GLboolean, const GLfloat*))

// The program-binary entry points: taken only when all three exist.
#define QZGL_PROGRAM_BINARY_ENTRIES(X)                                                    \
  X(void, glProgramParameteri, (GLuint, GLenum, GLint))                                   \
  X(void, glGetProgramBinary, (GLuint, GLsizei, GLsizei*, GLenum*, void*))                \
  X(void, glProgramBinary, (GLuint, GLenum, const void*, GLsizei))

// Taken when it exists. It is an entry of the table like every other call (the table has one
// entry more than it would otherwise), so that a recording call layer records it too instead of
// running it on a thread without a current context.
#define QZGL_OPTIONAL_ENTRIES(X) X(void, glDeleteVertexArrays, (GLsizei, const GLuint*))

// One list in a fixed order: required entries, then the three program-binary ones, then the
// optional one. Passing a different X gives a different product from the same list: an extern
// declaration below, and a null definition and a count in gl_load.cpp. An added entry therefore
// appears in all three without further edits. Loading differs: qzgl_gl_load expands only the
// required list and fetches the other four names by hand, so an entry added to the last two lists
// also needs its own fetch there, or its pointer stays null.
#define QZGL_ALL_ENTRIES(X) QZGL_REQUIRED_ENTRIES(X) QZGL_PROGRAM_BINARY_ENTRIES(X) QZGL_OPTIONAL_ENTRIES(X)

#define QZGL_DECLARE_ENTRY(ret, name, params) extern ret(APIENTRY* qzgl_##name) params;
// The pointers start as null and can be called only once qzgl_gl_load has filled them. Success
// guarantees only the required entries. Check qzgl_gl_has_program_binary before the program-binary
// calls, which are either all set or all null, and test qzgl_glDeleteVertexArrays itself. Each
// load overwrites the pointers with the loader's answers, so layers have to be installed again
// after it, and a copy of a pointer saved earlier may belong to the former context.
QZGL_ALL_ENTRIES(QZGL_DECLARE_ENTRY)
#undef QZGL_DECLARE_ENTRY

// Number of required entry points, and of all table entries.
extern const int kQzglRequiredEntries;
// Counts list entries, not available functions: it is the required count plus four, even when the
// driver lacks those four. The explicit extern matters, because a const at namespace scope is
// otherwise private to its source file; gl_load.cpp includes this header before it defines both
// counts, so other files can link to them.
extern const int kQzglTableEntries;

// The loader the table is filled through: SDL's by default. A test hands in its own (a loader
// that answers null for a name makes that entry point missing). Null restores SDL's.
using QzglProcLoader = void* (*)(const char* name);
// Returns the loader that was in use, so a test can put it back afterwards. The table does not
// change until the next qzgl_gl_load, which asks the new loader for each name, while qzgl_gl_proc
// uses it at once. If the loader answers null for a required name such as glClear, the load prints
// that name, goes on through the rest of the required list and then returns -1. Null for one of
// the program-binary names only turns those three off.
QzglProcLoader qzgl_gl_set_loader(QzglProcLoader loader);
