// vek_err.h: the program-wide table of error messages.
//
// VekErr_string turns a code of the image library, of the JBIG2 library, or a document-layer
// code raised by 11000, into its text.  The texts are constants that live as long as the
// program.

#ifndef MRC_JBIG2_VEK_ERR_H_
#define MRC_JBIG2_VEK_ERR_H_

#include <cstdint>

// Offset that turns a document-layer code into its entry of the table.
inline constexpr int32_t kVekDocLayerBase = 11000;

// The text of code; never NULL.
const char* VekErr_string(int32_t code);

// Writes an assertion failure line to standard error and answers kJb2Internal (an internal
// consistency failure): the library never ends the process of its host.
int32_t VekAssert_report(const char* expression, const char* file, int32_t line,
                         const char* message);

#endif  // MRC_JBIG2_VEK_ERR_H_
