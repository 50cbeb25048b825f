/*
 * Compresses a bitmap to JPEG through a fixed memory block handed to a receiver piece by piece,
 * and decompresses JPEG data in memory into a 32-bit bitmap. The encoder keeps its block and
 * receiver in module-wide variables, so one encoding must end before the next begins, and a
 * receiver must not start one. The decoder keeps its state in a KTJPEGDecoder: create it,
 * optionally read tables, decode, then destroy it. On a fatal error both directions leave the
 * library by longjmp to the setjmp of the function then running, which cleans up.
 */
#include "movie/JPEGGlue.h"

#include "movie/KTMemoryDIB.h"

#include <jerror.h>

#include <cstddef>
#include <cstdlib>

JOCTET* g_jpegOutputBuffer = nullptr;

void JPEGInitDestination(j_compress_ptr cinfo) {
    cinfo->dest->next_output_byte = g_jpegOutputBuffer;
    cinfo->dest->free_in_buffer = kJPEGOutputBufferSize;
}

void JPEGSilentErrorExit(j_common_ptr cinfo) {
    auto* record = reinterpret_cast<KTJPEGErrorManager*>(cinfo->err);
    // A missing message code becomes -1, because 0 in the record means that nothing failed.
    record->code = cinfo->err->msg_code != 0 ? cinfo->err->msg_code : -1;
    longjmp(record->jump, 1);
}

// Replaces the library handler that counts warnings, so num_warnings stays 0 and data damage that
// libjpeg recovers from does not show in the results.
void JPEGSilentEmitMessage(j_common_ptr, int) {}

void JPEGSilentOutputMessage(j_common_ptr) {}

void JPEGSilentFormatMessage(j_common_ptr, char*) {}

jpeg_error_mgr* JPEGSilentErrorManager(KTJPEGErrorManager* record) {
    jpeg_error_mgr& m = record->manager;
    m.error_exit = JPEGSilentErrorExit;
    m.emit_message = JPEGSilentEmitMessage;
    m.output_message = JPEGSilentOutputMessage;
    m.format_message = JPEGSilentFormatMessage;
    m.reset_error_mgr = JPEGSilentOutputMessage;
    m.msg_code = 0;
    m.trace_level = 0;
    m.num_warnings = 0;
    m.jpeg_message_table = nullptr;
    m.last_jpeg_message = 0;
    m.addon_message_table = nullptr;
    m.first_addon_message = 0;
    m.last_addon_message = 0;
    record->code = 0;
    return &m;
}

namespace {

// The encoder's side of the destination: the receiver and the byte total.
struct EncoderState {
    KTJPEGReceiver receiver;
    void* user;
    int64_t total;
};
EncoderState* g_encoder = nullptr;

// The block is reused after the receiver returns, so the receiver must consume or copy the bytes
// during the call.
void HandOver(size_t count) {
    if (count > 0 && g_encoder) {
        g_encoder->receiver(g_encoder->user, g_jpegOutputBuffer, count);
        g_encoder->total += int64_t(count);
    }
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    HandOver(kJPEGOutputBufferSize - cinfo->dest->free_in_buffer);
    JPEGInitDestination(cinfo);
    return TRUE;
}

// The library calls this at the end of the tables and again at the end of the image, so the tables
// reach the receiver before any image data.
void TermDestination(j_compress_ptr cinfo) {
    HandOver(kJPEGOutputBufferSize - cinfo->dest->free_in_buffer);
    JPEGInitDestination(cinfo);
}

// Only plain C data lives across the jump: the codec, the records and malloc'ed blocks.
int64_t Encode(const KTMemoryDIB& bitmap, int quality, EncoderState* state) {
    jpeg_compress_struct cinfo;
    KTJPEGErrorManager errors;
    jpeg_destination_mgr destination;
    // Changed after setjmp and read after the jump, so both must be volatile; otherwise their
    // values there would be indeterminate.
    JSAMPLE* volatile row = nullptr;
    volatile bool created = false;

    cinfo.err = JPEGSilentErrorManager(&errors);
    if (setjmp(errors.jump)) {
        if (created)
            jpeg_destroy_compress(&cinfo);
        std::free(row);
        std::free(g_jpegOutputBuffer);
        g_jpegOutputBuffer = nullptr;
        g_encoder = nullptr;
        return -1;
    }
    jpeg_create_compress(&cinfo);
    created = true;
    destination.init_destination = JPEGInitDestination;
    destination.empty_output_buffer = EmptyOutputBuffer;
    destination.term_destination = TermDestination;
    cinfo.dest = &destination;
    g_encoder = state;
    g_jpegOutputBuffer = static_cast<JOCTET*>(std::malloc(kJPEGOutputBufferSize));
    const int width = bitmap.GetWidth();
    const int height = bitmap.GetHeight();
    row = static_cast<JSAMPLE*>(std::malloc(size_t(width) * 3));
    if (!g_jpegOutputBuffer || !row) {
        // Running out of memory takes the same way out as a library error: code 0 is recorded as
        // -1, and the setjmp branch frees whichever block was made.
        cinfo.err->msg_code = 0;
        JPEGSilentErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
    }

    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Writes the tables as a stream of their own and marks them as sent; FALSE in
    // jpeg_start_compress then keeps them out of the image stream.
    jpeg_write_tables(&cinfo);
    jpeg_start_compress(&cinfo, FALSE);
    const int bytesPerPixel = bitmap.GetBitsPerPixel() / 8;
    for (int y = 0; y < height; ++y) {
        const uint8_t* pixel = bitmap.GetRowAddress(y);
        for (int x = 0; x < width; ++x, pixel += bytesPerPixel) {
            // Bitmap pixels lie blue, green, red in memory and are turned round for the library; a
            // fourth byte is skipped, so alpha is lost.
            row[x * 3] = pixel[2];
            row[x * 3 + 1] = pixel[1];
            row[x * 3 + 2] = pixel[0];
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::free(row);
    std::free(g_jpegOutputBuffer);
    g_jpegOutputBuffer = nullptr;
    g_encoder = nullptr;
    return state->total;
}

} // namespace

int64_t JPEGEncodeBitmap(const KTMemoryDIB& bitmap, int quality, KTJPEGReceiver receiver, void* user) {
    if (!bitmap.IsValid() || bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0 ||
        (bitmap.GetBitsPerPixel() != 24 && bitmap.GetBitsPerPixel() != 32) || !receiver)
        return -1;
    EncoderState state{receiver, user, 0};
    return Encode(bitmap, quality, &state);
}

// ---- decoder ------------------------------------------------------------------------------------------

namespace {

const JOCTET kEndOfImage[2] = {0xFF, 0xD9};

void SourceNothing(j_decompress_ptr) {}

// Steps back from the member to the record around it, so cinfo must be the one inside a
// KTJPEGDecoder.
KTJPEGDecoder* DecoderOf(j_decompress_ptr cinfo) {
    return reinterpret_cast<KTJPEGDecoder*>(reinterpret_cast<char*>(cinfo) - offsetof(KTJPEGDecoder, cinfo));
}

boolean SourceFill(j_decompress_ptr cinfo) {
    KTJPEGDecoder* d = DecoderOf(cinfo);
    // A second shortfall in strict mode means that more than the end marker is lacking;
    // JWRN_JPEG_EOF serves as the code that JPEGDecodeImage turns into kJPEGTruncated.
    if (d->strict && d->endSupplied) {
        cinfo->err->msg_code = JWRN_JPEG_EOF;
        JPEGSilentErrorExit(reinterpret_cast<j_common_ptr>(cinfo));
    }
    d->endSupplied = true;
    cinfo->src->next_input_byte = kEndOfImage;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

void SourceSkip(j_decompress_ptr cinfo, long count) {
    if (count <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    // Skipping past the end counts as running out of data. With 4 bytes left and 10 to skip, 6
    // remain, the marker's 2 bytes leave 4, and the second fill jumps out when strict.
    while (size_t(count) > src->bytes_in_buffer) {
        count -= long(src->bytes_in_buffer);
        SourceFill(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

} // namespace

bool JPEGCreateDecoder(KTJPEGDecoder& d) {
    d.cinfo.err = JPEGSilentErrorManager(&d.errors);
    if (setjmp(d.errors.jump))
        return false;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    d.source.init_source = SourceNothing;
    d.source.fill_input_buffer = SourceFill;
    d.source.skip_input_data = SourceSkip;
    d.source.resync_to_restart = jpeg_resync_to_restart;
    d.source.term_source = SourceNothing;
    d.source.next_input_byte = nullptr;
    d.source.bytes_in_buffer = 0;
    d.cinfo.src = &d.source;
    return true;
}

void JPEGDestroyDecoder(KTJPEGDecoder& d) {
    if (d.created)
        jpeg_destroy_decompress(&d.cinfo);
    d.created = false;
}

int JPEGReadTables(KTJPEGDecoder& d, const uint8_t* data, size_t size) {
    d.source.next_input_byte = data;
    d.source.bytes_in_buffer = size;
    d.strict = true;
    d.endSupplied = false;
    d.errors.code = 0;
    // Each function arms the jump afresh, because a jump buffer is valid only while the function
    // that called setjmp is still running.
    if (setjmp(d.errors.jump)) {
        jpeg_abort_decompress(&d.cinfo);
        return d.errors.code;
    }
    jpeg_read_header(&d.cinfo, FALSE);
    // Ends the stream but keeps the tables, so a later JPEGDecodeImage on the same decoder can use
    // them.
    jpeg_abort_decompress(&d.cinfo);
    return 0;
}

int JPEGDecodeImage(KTJPEGDecoder& d, const uint8_t* data, size_t size, int64_t maxPixels,
                    KTMemoryDIB* bitmap) {
    JSAMPLE* volatile row = nullptr;
    d.source.next_input_byte = data;
    d.source.bytes_in_buffer = size;
    d.strict = true;
    d.endSupplied = false;
    d.errors.code = 0;
    if (setjmp(d.errors.jump)) {
        jpeg_abort_decompress(&d.cinfo);
        std::free(row);
        return d.errors.code == JWRN_JPEG_EOF ? kJPEGTruncated : d.errors.code;
    }
    // Some writers put an end marker and a start marker in front of the data.
    if (size >= 4 && data[0] == 0xFF && data[1] == 0xD9 && data[2] == 0xFF && data[3] == 0xD8) {
        d.source.next_input_byte += 2;
        d.source.bytes_in_buffer -= 2;
    }
    int header = jpeg_read_header(&d.cinfo, FALSE);
    if (header == JPEG_HEADER_TABLES_ONLY) {
        // The library stopped behind the tables' end marker; if bytes are left, the header is read
        // once more to find the image.
        if (d.source.bytes_in_buffer == 0) {
            jpeg_abort_decompress(&d.cinfo);
            return kJPEGNoImage;
        }
        header = jpeg_read_header(&d.cinfo, FALSE);
    }
    if (header != JPEG_HEADER_OK) {
        jpeg_abort_decompress(&d.cinfo);
        return kJPEGNoImage;
    }
    // The 64-bit product cannot overflow. For 1,000 bytes of data the second limit is 1,000 × 256
    // + 65,536 = 321,536 pixels, so 600 × 600 is refused before the bitmap is made.
    const int64_t width = d.cinfo.image_width, height = d.cinfo.image_height;
    // A stream needs at least two bits per 8 × 8 block and component; more pixels cannot be in it.
    if (width <= 0 || height <= 0 || width * height > maxPixels ||
        width * height > int64_t(size) * 256 + 65536) {
        jpeg_abort_decompress(&d.cinfo);
        return kJPEGTooLarge;
    }
    const bool gray = d.cinfo.jpeg_color_space == JCS_GRAYSCALE;
    d.cinfo.out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&d.cinfo);
    const int components = int(d.cinfo.output_components);
    row = static_cast<JSAMPLE*>(std::malloc(size_t(width) * size_t(components)));
    if (!row || !bitmap->Create(int32_t(width), int32_t(height), 32)) {
        jpeg_abort_decompress(&d.cinfo);
        std::free(row);
        return kJPEGNoMemory;
    }
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        const int y = int(d.cinfo.output_scanline);
        JSAMPROW rows[1] = {row};
        // A row that does not come ends the loop; jpeg_finish_decompress then fails for the
        // missing rows, and the setjmp branch frees the row buffer.
        if (jpeg_read_scanlines(&d.cinfo, rows, 1) != 1)
            break;
        uint8_t* out = bitmap->GetRowAddress(y);
        for (int64_t x = 0; x < width; ++x, out += 4) {
            const JSAMPLE* in = row + x * components;
            out[0] = components >= 3 ? in[2] : in[0];
            out[1] = components >= 3 ? in[1] : in[0];
            out[2] = in[0];
            out[3] = 0xFF;
        }
    }
    // After the last row only the end of the stream remains to be read; without strict, end
    // markers are supplied as often as needed instead of failing a finished image.
    d.strict = false;
    jpeg_finish_decompress(&d.cinfo);
    std::free(row);
    return kJPEGDecoded;
}
