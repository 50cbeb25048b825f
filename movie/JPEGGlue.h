#pragma once
// The program's side of libjpeg's plug-in points: the memory destination of the encoder that writes
// movie bitmaps as JPEG data (one module-wide block of 65,536 bytes), an error manager that reports
// nothing, and the encoder that drives them. A fatal library error never returns into the library: the
// error exit jumps back to the code that armed the manager, which then destroys the codec.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

class KTMemoryDIB;

// The size of the output block and the free count JPEGInitDestination sets.
inline constexpr size_t kJPEGOutputBufferSize = 0x10000;
// The block the destination writes into during one encoding; null outside one.
extern JOCTET* g_jpegOutputBuffer;

// init_destination: the whole output block is free again.
void JPEGInitDestination(j_compress_ptr cinfo);

// libjpeg's error manager with the place a fatal error returns to.
struct KTJPEGErrorManager {
    jpeg_error_mgr manager;
    jmp_buf jump;
    int code; // the library's message code of the fatal error, 0 when none happened
};

// Fills the record: the silent handlers, no message tables, trace level, warning count and message code
// 0. Returns the library record to install as the codec's error manager before the codec is created.
jpeg_error_mgr* JPEGSilentErrorManager(KTJPEGErrorManager* record);
// error_exit: records the message code and jumps to the record's jump buffer; never returns.
[[noreturn]] void JPEGSilentErrorExit(j_common_ptr cinfo);
void JPEGSilentEmitMessage(j_common_ptr cinfo, int level);
void JPEGSilentOutputMessage(j_common_ptr cinfo);
void JPEGSilentFormatMessage(j_common_ptr cinfo, char* buffer);

// Receives the encoded bytes in order, in pieces of at most kJPEGOutputBufferSize bytes.
using KTJPEGReceiver = void (*)(void* user, const uint8_t* bytes, size_t count);

// Encodes a 24- or 32-bit bitmap, block row 0 first, as a tables-only stream followed by the abbreviated
// image stream. Answers the total byte count handed to the receiver, or -1 when the bitmap is empty or
// the library failed (the receiver may then have had part of the data).
int64_t JPEGEncodeBitmap(const KTMemoryDIB& bitmap, int quality, KTJPEGReceiver receiver, void* user);
