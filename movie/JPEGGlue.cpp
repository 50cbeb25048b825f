#include "movie/JPEGGlue.h"

#include "movie/KTMemoryDIB.h"

#include <cstdlib>

JOCTET* g_jpegOutputBuffer = nullptr;

void JPEGInitDestination(j_compress_ptr cinfo) {
    cinfo->dest->next_output_byte = g_jpegOutputBuffer;
    cinfo->dest->free_in_buffer = kJPEGOutputBufferSize;
}

void JPEGSilentErrorExit(j_common_ptr cinfo) {
    auto* record = reinterpret_cast<KTJPEGErrorManager*>(cinfo->err);
    record->code = cinfo->err->msg_code != 0 ? cinfo->err->msg_code : -1;
    longjmp(record->jump, 1);
}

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

void TermDestination(j_compress_ptr cinfo) {
    HandOver(kJPEGOutputBufferSize - cinfo->dest->free_in_buffer);
    JPEGInitDestination(cinfo);
}

// Only plain C data lives across the jump: the codec, the records and malloc'ed blocks.
int64_t Encode(const KTMemoryDIB& bitmap, int quality, EncoderState* state) {
    jpeg_compress_struct cinfo;
    KTJPEGErrorManager errors;
    jpeg_destination_mgr destination;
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
        cinfo.err->msg_code = 0;
        JPEGSilentErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
    }

    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_write_tables(&cinfo);
    jpeg_start_compress(&cinfo, FALSE);
    const int bytesPerPixel = bitmap.GetBitsPerPixel() / 8;
    for (int y = 0; y < height; ++y) {
        const uint8_t* pixel = bitmap.GetRowAddress(y);
        for (int x = 0; x < width; ++x, pixel += bytesPerPixel) {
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
