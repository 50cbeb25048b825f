#pragma once
// FFmpegVideoWriter: one video stream compressed by one of FFmpeg's encoders into a MOV or AVI
// container, written through a KTFile. Frames come in as 32-bit blue, green, red, alpha rows and are
// converted to the compressor's input format. FFmpeg's headers stay inside FFmpegVideoWriter.cpp.

#include "foundation/KTString.h"

#include <cstdint>
#include <memory>

class KTFile;

class FFmpegVideoWriter {
public:
    struct Settings {
        const char* container = "mov"; // FFmpeg muxer name
        const char* encoder = "mjpeg"; // FFmpeg encoder name
        uint32_t codecTag = 0;         // four characters in file order; 0 keeps the muxer's own
        int width = 0, height = 0;
        int timeScale = 600;   // units per second of the stream
        int frameDuration = 1; // units per frame
        int qscale = 0;        // 1 (best) .. 31; 0 leaves the encoder's default
        int keyFrameInterval = 1;
        const char* inputFormat = nullptr; // FFmpeg pixel format to prefer when the encoder takes it
    };

    FFmpegVideoWriter();
    FFmpegVideoWriter(const FFmpegVideoWriter&) = delete;
    FFmpegVideoWriter& operator=(const FFmpegVideoWriter&) = delete;
    // Frees whatever is still held; the file is left as it is.
    ~FFmpegVideoWriter();

    // Sets up the encoder and the container over the open file (not owned) and writes the header.
    // false with the reason in error; everything is freed then.
    bool Open(KTFile* file, const Settings& settings, KTString& error);
    // Compresses one frame (top row first, stride bytes apart; a negative stride walks a bottom-up
    // bitmap) shown at time index x frame duration.
    bool WriteFrame(const uint8_t* bgra, int stride, int64_t index, KTString& error);
    // Drains the encoder and writes the container's index; the real result of finishing the file.
    // Everything is freed afterwards, also on failure.
    bool Finish(KTString& error);
    // Frees everything without finishing the file.
    void Abandon();

    bool IsOpen() const;
    // 32 when the compressor takes the frames with alpha, else 24 (or less).
    int GetInputBitsPerPixel() const;
    // Whether this FFmpeg has the encoder and the muxer.
    static bool HasEncoder(const char* name);
    static bool HasContainer(const char* name);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
