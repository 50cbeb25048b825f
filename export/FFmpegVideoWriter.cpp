/*
 * Compresses BGRA pictures with a named FFmpeg encoder and writes the packets into a container
 * through the caller's KTFile. Open builds the whole chain in a local State and hands it to
 * m_state only after the header is written, so a non-null state means a stream ready for frames.
 * WriteFrame converts a picture to the encoder's format and passes it to State::Encode. Finish
 * drains the encoder, writes the trailer, flushes the buffer and releases the state whether or not
 * that worked.
 */
#include "export/FFmpegVideoWriter.h"

#include "foundation/KTFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

constexpr int kIOBufferSize = 65536;

KTString ErrorText(const char* what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    av_strerror(code, text, sizeof text);
    KTString out;
    out.Format("%s (%s)", what, text);
    return out;
}

// The file behind the container's I/O; exceptions stay on this side of FFmpeg.
int WritePacket(void* opaque, uint8_t* data, int size) {
    auto* file = static_cast<KTFile*>(opaque);
    try {
        file->Write(data, size_t(size));
    } catch (KTException* e) {
        // The exception ends here, so it is deleted here; FFmpeg carries the EIO code back to the
        // calls that Encode and Finish check.
        e->Delete();
        return AVERROR(EIO);
    }
    return size;
}

int64_t SeekFile(void* opaque, int64_t offset, int whence) {
    auto* file = static_cast<KTFile*>(opaque);
    try {
        // A size query must not move the file position, so it is answered before any seek.
        if (whence & AVSEEK_SIZE)
            return file->GetLength();
        // The force flag can be combined with the origin and would spoil the comparisons below.
        whence &= ~AVSEEK_FORCE;
        const int origin = whence == SEEK_CUR   ? KTFile::current
                           : whence == SEEK_END ? KTFile::end
                                                : KTFile::begin;
        return file->Seek(offset, origin);
    } catch (KTException* e) {
        e->Delete();
        return AVERROR(EIO);
    }
}

// The first of the encoder's input formats, preferring those that keep alpha, then 24-bit RGB.
AVPixelFormat ChooseFormat(const AVCodec* codec, const char* preferred) {
    // An unknown name gives AV_PIX_FMT_NONE, the same as no preference. A known one is used only
    // if the encoder lists it, otherwise the choice falls through to kPreferred.
    const AVPixelFormat asked = preferred ? av_get_pix_fmt(preferred) : AV_PIX_FMT_NONE;
    // An encoder without a list takes any format.
    if (codec->pix_fmts == nullptr)
        return asked != AV_PIX_FMT_NONE ? asked : AV_PIX_FMT_BGRA;
    for (const AVPixelFormat* f = codec->pix_fmts; asked != AV_PIX_FMT_NONE && *f != AV_PIX_FMT_NONE; ++f)
        if (*f == asked)
            return asked;
    // BGRA leads because it is the layout of the incoming pictures and needs no scaler.
    static constexpr AVPixelFormat kPreferred[] = {AV_PIX_FMT_BGRA, AV_PIX_FMT_ARGB, AV_PIX_FMT_RGBA,
                                                   AV_PIX_FMT_BGR24, AV_PIX_FMT_RGB24};
    for (AVPixelFormat wanted : kPreferred)
        for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
            if (*f == wanted)
                return wanted;
    // Reached by encoders that list none of the RGB formats above, such as those taking only YUV.
    return codec->pix_fmts[0];
}

} // namespace

// Owns every FFmpeg object of one open video, but not the file. All pointers start null and the
// free functions accept null, so a State that Open leaves half built can be destroyed at any
// point.
struct FFmpegVideoWriter::State {
    KTFile* file = nullptr;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    int frameDuration = 1;
    bool headerWritten = false;

    ~State() {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            // The I/O context is detached first because it is freed separately below.
            format->pb = nullptr;
            avformat_free_context(format);
        }
        if (io) {
            // FFmpeg may have replaced the buffer allocated in Open, so the current one is freed,
            // and avio_context_free does not do it.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Sends the frame (null drains) and writes every packet that comes out.
    int Encode(AVFrame* input) {
        int result = avcodec_send_frame(codec, input);
        if (result < 0)
            return result;
        // One frame may yield no packet or several. EAGAIN means the encoder wants more input and
        // EOF that it is drained; both are normal ends.
        for (;;) {
            result = avcodec_receive_packet(codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return 0;
            if (result < 0)
                return result;
            // The container may pick its own time base when the header is written. With 1/25 for
            // the codec and 1/12800 for the stream, timestamp 3 becomes 1536.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // This call takes over the packet's data and leaves the packet blank for the next
            // round.
            result = av_interleaved_write_frame(format, packet);
            if (result < 0)
                return result;
        }
    }
};

FFmpegVideoWriter::FFmpegVideoWriter() = default;
FFmpegVideoWriter::~FFmpegVideoWriter() = default;

bool FFmpegVideoWriter::HasEncoder(const char* name) {
    return name != nullptr && avcodec_find_encoder_by_name(name) != nullptr;
}

bool FFmpegVideoWriter::HasContainer(const char* name) {
    return name != nullptr && av_guess_format(name, nullptr, nullptr) != nullptr;
}

bool FFmpegVideoWriter::IsOpen() const {
    return m_state != nullptr;
}

int FFmpegVideoWriter::GetInputBitsPerPixel() const {
    if (!m_state)
        return 0;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(m_state->pixelFormat);
    if (d == nullptr)
        return 0;
    // Tells only whether alpha survives, not the format's true depth: a 4:2:0 YUV format also
    // answers 24.
    return (d->flags & AV_PIX_FMT_FLAG_ALPHA) ? 32 : 24;
}

void FFmpegVideoWriter::Abandon() {
    m_state.reset();
}

bool FFmpegVideoWriter::Open(KTFile* file, const Settings& settings, KTString& error) {
    m_state.reset();
    // Compressors report their settings at the informational level; only errors matter here.
    if (av_log_get_level() > AV_LOG_ERROR)
        av_log_set_level(AV_LOG_ERROR);
    // Each early return below destroys s and with it whatever was built so far, leaving m_state
    // null.
    auto s = std::make_unique<State>();
    s->file = file;
    s->frameDuration = settings.frameDuration > 0 ? settings.frameDuration : 1;
    const AVCodec* codec = avcodec_find_encoder_by_name(settings.encoder);
    const AVOutputFormat* container = av_guess_format(settings.container, nullptr, nullptr);
    if (codec == nullptr || container == nullptr || file == nullptr) {
        error.Format("the compressor %s or the container %s is missing", settings.encoder,
                     settings.container);
        return false;
    }
    int result = avformat_alloc_output_context2(&s->format, container, nullptr, nullptr);
    if (result < 0 || s->format == nullptr) {
        error = ErrorText("the container could not be made", result);
        return false;
    }
    // Must come from av_malloc, since FFmpeg may free or reallocate it. Until avio_alloc_context
    // succeeds nothing else owns it, hence the av_free on that failure.
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
    if (buffer == nullptr) {
        error = "out of memory";
        return false;
    }
    s->io = avio_alloc_context(buffer, kIOBufferSize, 1, file, nullptr, &WritePacket, &SeekFile);
    if (s->io == nullptr) {
        av_free(buffer);
        error = "out of memory";
        return false;
    }
    // Lets the container go back through SeekFile to fill in sizes it could not know earlier.
    s->io->seekable = AVIO_SEEKABLE_NORMAL;
    s->format->pb = s->io;
    s->format->flags |= AVFMT_FLAG_CUSTOM_IO;

    s->codec = avcodec_alloc_context3(codec);
    s->stream = avformat_new_stream(s->format, nullptr);
    s->frame = av_frame_alloc();
    s->packet = av_packet_alloc();
    if (!s->codec || !s->stream || !s->frame || !s->packet) {
        error = "out of memory";
        return false;
    }
    s->pixelFormat = ChooseFormat(codec, settings.inputFormat);
    s->codec->width = settings.width;
    s->codec->height = settings.height;
    s->codec->pix_fmt = s->pixelFormat;
    // One tick lasts one frame, so a sample's number is its timestamp. A timeScale of 30000 with a
    // frameDuration of 1001 gives 29.97 frames a second.
    s->codec->time_base = AVRational{s->frameDuration, settings.timeScale};
    s->codec->framerate = AVRational{settings.timeScale, s->frameDuration};
    // Zero or less makes every picture a key frame.
    s->codec->gop_size = settings.keyFrameInterval > 0 ? settings.keyFrameInterval : 1;
    // Every sample is stored in display order.
    s->codec->max_b_frames = 0;
    s->codec->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    // Without a positive qscale the encoder keeps its own rate control. The quality is in lambda
    // units, 118 per step, so qscale 5 becomes 590.
    if (settings.qscale > 0) {
        s->codec->flags |= AV_CODEC_FLAG_QSCALE;
        s->codec->global_quality = FF_QP2LAMBDA * settings.qscale;
    }
    // Such containers keep the codec's setup data in their header; the flag has to be set before
    // avcodec_open2.
    if (s->format->oformat->flags & AVFMT_GLOBALHEADER)
        s->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Full-range JPEG samples for the JPEG compressors.
    if (s->pixelFormat == AV_PIX_FMT_YUVJ420P || s->pixelFormat == AV_PIX_FMT_YUVJ422P ||
        s->pixelFormat == AV_PIX_FMT_YUVJ444P)
        s->codec->color_range = AVCOL_RANGE_JPEG;
    result = avcodec_open2(s->codec, codec, nullptr);
    if (result < 0) {
        error = ErrorText("the compressor refused the frames", result);
        return false;
    }
    // Done after opening, because the encoder produces its setup data while it opens.
    result = avcodec_parameters_from_context(s->stream->codecpar, s->codec);
    if (result < 0) {
        error = ErrorText("the stream could not be described", result);
        return false;
    }
    // Has to follow the copy above, which would overwrite the tag.
    if (settings.codecTag != 0)
        s->stream->codecpar->codec_tag = settings.codecTag;
    s->stream->time_base = s->codec->time_base;
    s->stream->avg_frame_rate = s->codec->framerate;

    s->frame->format = s->pixelFormat;
    s->frame->width = settings.width;
    s->frame->height = settings.height;
    // Needs format, width and height set first. Rows may be padded for alignment, so later code
    // steps by linesize, not by width * 4.
    result = av_frame_get_buffer(s->frame, 0);
    if (result < 0) {
        error = ErrorText("no frame buffer", result);
        return false;
    }
    if (s->pixelFormat != AV_PIX_FMT_BGRA) {
        s->scaler = sws_getContext(
            settings.width, settings.height, AV_PIX_FMT_BGRA, settings.width, settings.height, s->pixelFormat,
            SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
        if (s->scaler == nullptr) {
            error = "the frames could not be converted for the compressor";
            return false;
        }
    }
    result = avformat_write_header(s->format, nullptr);
    if (result < 0) {
        error = ErrorText("the file header could not be written", result);
        return false;
    }
    s->headerWritten = true;
    m_state = std::move(s);
    return true;
}

bool FFmpegVideoWriter::WriteFrame(const uint8_t* bgra, int stride, int64_t index, KTString& error) {
    if (!m_state) {
        error = "the video is not open";
        return false;
    }
    State& s = *m_state;
    // The encoder may still hold the previous picture's buffer; this swaps in another one instead
    // of overwriting it.
    int result = av_frame_make_writable(s.frame);
    if (result < 0) {
        error = ErrorText("no frame buffer", result);
        return false;
    }
    if (s.scaler) {
        const uint8_t* planes[1] = {bgra};
        const int strides[1] = {stride};
        if (sws_scale(s.scaler, planes, strides, 0, s.codec->height, s.frame->data, s.frame->linesize) <= 0) {
            error = "the frame could not be converted for the compressor";
            return false;
        }
    } else {
        // Copied row by row because the strides differ and the source's may be negative. For a
        // bottom-up bitmap 640 pixels wide, stride is -2560 and row 1 lies 2560 bytes before bgra.
        for (int y = 0; y < s.codec->height; ++y)
            std::memcpy(s.frame->data[0] + size_t(y) * size_t(s.frame->linesize[0]),
                        bgra + ptrdiff_t(y) * stride, size_t(s.codec->width) * 4);
    }
    // Must rise from call to call, as timestamps in the stream have to increase.
    s.frame->pts = index;
    result = s.Encode(s.frame);
    if (result < 0) {
        error = ErrorText("the frame could not be compressed or written", result);
        return false;
    }
    return true;
}

bool FFmpegVideoWriter::Finish(KTString& error) {
    if (!m_state) {
        error = "the video is not open";
        return false;
    }
    State& s = *m_state;
    // The null frame makes the encoder release packets it still holds, which must be written
    // before the trailer.
    int result = s.Encode(nullptr);
    if (result >= 0)
        result = av_write_trailer(s.format);
    if (result >= 0) {
        // The last bytes may still sit in the I/O buffer. A write that fails during the flush
        // shows only in io->error.
        avio_flush(s.io);
        if (s.io->error < 0)
            result = s.io->error;
    }
    // Released on both outcomes, so the file is no longer referenced when the caller closes or
    // aborts it; result already holds the error.
    m_state.reset();
    if (result < 0) {
        error = ErrorText("the file could not be finished", result);
        return false;
    }
    return true;
}
