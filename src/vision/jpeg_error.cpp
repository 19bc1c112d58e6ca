/*
 * Routes libjpeg's reports into a JpegErrors: fatal errors jump to its `back`, warnings are
 * counted, message text is dropped.
 */
#include "vision/jpeg_error.h"

namespace dunlin {
namespace {

// The cast relies on `mgr` being the first member of JpegErrors.
JpegErrors& errorsOf(j_common_ptr info) { return *reinterpret_cast<JpegErrors*>(info->err); }

void countWarning(j_common_ptr info, int level) {
  if (level < 0) ++errorsOf(info).warnings;
}

void quietOutput(j_common_ptr) {}

}  // namespace

void jpegJumpBack(j_common_ptr info) { std::longjmp(errorsOf(info).back, 1); }

jpeg_error_mgr* jpegErrors(JpegErrors& errors) {
  jpeg_error_mgr* mgr = jpeg_std_error(&errors.mgr);
  mgr->error_exit = jpegJumpBack;
  mgr->emit_message = countWarning;
  mgr->output_message = quietOutput;
  return mgr;
}

}  // namespace dunlin
