// One error handler for libjpeg's encoder and decoder.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace dunlin {

// libjpeg reports fatal errors by calling error_exit, which must not return,
// and its default ends the process; this one jumps back to `back` (set by the
// caller's setjmp), the library's documented way to recover. Warnings are
// counted; nothing is printed.
struct JpegErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf back;
  int warnings = 0;
};

// Sets `errors` up; the result goes into the codec's `err` field.
jpeg_error_mgr* jpegErrors(JpegErrors& errors);

// The fatal error path: back to the caller's setjmp of the codec's errors.
[[noreturn]] void jpegJumpBack(j_common_ptr info);

}  // namespace dunlin
