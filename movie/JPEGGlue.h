#pragma once
// The program's side of libjpeg's plug-in points, the one file pair that uses the library: the memory
// destination of the encoder that writes movie bitmaps as JPEG data (one module-wide block of 65,536
// bytes), an error manager that reports nothing, the encoder that drives them, and the decoder of movie
// files' JPEG data from memory. A fatal library error never returns into the library: the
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

// The libjpeg decompressor with its memory source and silent error manager. Only plain C data lives in
// it, so that a fatal library error can jump back past the decoding code.
struct KTJPEGDecoder {
    jpeg_decompress_struct cinfo;
    KTJPEGErrorManager errors;
    jpeg_source_mgr source;
    // While set, running out of data a second time is an error (the first time, as always afterwards,
    // an end-of-image marker is supplied: data may lack only that).
    bool strict = false;
    bool endSupplied = false;
    bool created = false;
};

// Makes the decompressor with the memory source that supplies an end-of-image marker when the data runs
// out. Answers false when the library failed; created then tells whether the codec must be destroyed.
bool JPEGCreateDecoder(KTJPEGDecoder& d);
void JPEGDestroyDecoder(KTJPEGDecoder& d);
// Reads tables into the decoder (a stream without an image). 0 or the library's message code.
int JPEGReadTables(KTJPEGDecoder& d, const uint8_t* data, size_t size);

enum KTJPEGDecodeResult {
    kJPEGDecoded = 0,
    kJPEGNoImage = -2,   // tables only
    kJPEGTooLarge = -3,  // more than maxPixels, or more pixels than the data can hold
    kJPEGNoMemory = -4,  // the bitmap could not be made
    kJPEGTruncated = -5, // the data ends before the image does
};
// Decodes one image into a 32-bit bitmap, JPEG row r into block row r, pixels 0xFFRRGGBB. A tables-only
// stream in front of the image (as the SWF writer puts it) is read first. kJPEGDecoded, one of the other
// results, or the library's message code of a fatal error.
int JPEGDecodeImage(KTJPEGDecoder& d, const uint8_t* data, size_t size, int64_t maxPixels,
                    KTMemoryDIB* bitmap);
