// KTMemoryDIB: reading and writing image files and memory blobs through ImageMagick.
//
// The library never sees a file name: files are read into memory by this code and handed over as blobs
// with an explicit format recognised from their first bytes, and written images come back as blobs that
// this code writes to disk. Names beginning with '|' or '@' are refused outright.

#include "movie/KTMemoryDIB.h"

#include "foundation/SafeSaveFile.h"

#include <Magick++.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Severities at and above this are errors, below it warnings.
constexpr int kErrorSeverity = 400;
// A file name the library must never be offered, and a failure found before the library was asked.
constexpr int kRefusedSeverity = 435; // the library's "file open" error

// The library fills its registries (formats, coder modules, delegates) on first use, and not every path
// through them is locked: every call into it from this file holds this lock, so reading and writing are
// safe from any number of threads.
std::recursive_mutex& LibraryLock() {
    static std::recursive_mutex lock;
    return lock;
}

} // namespace

void KTMemoryDIB::InitializeImageLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        // Whatever the installed policy allows, a file never makes the library build a picture larger
        // than the bitmap can hold, nor spill more than a bounded amount to disk.
        auto lower = [](MagickCore::ResourceType type, MagickCore::MagickSizeType limit) {
            if (MagickCore::GetMagickResourceLimit(type) > limit)
                MagickCore::SetMagickResourceLimit(type, limit);
        };
        lower(MagickCore::WidthResource, 0x7FFF * 2);
        lower(MagickCore::HeightResource, 0x7FFF * 2);
        lower(MagickCore::AreaResource, MagickCore::MagickSizeType(KTMemoryDIB::kMaxImageBytes) / 4);
        lower(MagickCore::DiskResource, MagickCore::MagickSizeType(1) << 32);
    });
}

namespace {

bool StartsLikeCommand(const char* path) {
    return path[0] == '|' || path[0] == '@';
}

bool StartsWith(const uint8_t* data, size_t size, const char* magic, size_t length) {
    return size >= length && std::memcmp(data, magic, length) == 0;
}

// The format of an image held in memory, from its first bytes; null when it is none that is accepted.
const char* DetectFormat(const uint8_t* d, size_t n) {
    if (StartsWith(d, n, "\x89PNG\r\n\x1a\n", 8))
        return "PNG";
    if (StartsWith(d, n, "\xFF\xD8\xFF", 3))
        return "JPEG";
    if (StartsWith(d, n, "BM", 2))
        return "BMP";
    if (StartsWith(d, n, "II*\0", 4) || StartsWith(d, n, "MM\0*", 4))
        return "TIFF";
    if (StartsWith(d, n, "GIF87a", 6) || StartsWith(d, n, "GIF89a", 6))
        return "GIF";
    if (StartsWith(d, n, "8BPS", 4))
        return "PSD";
    if (n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0)
        return "WEBP";
    if (n >= 2 && d[0] == 'P' && d[1] >= '1' && d[1] <= '6')
        return "PNM";
    if (StartsWith(d, n, "\0\0\1\0", 4))
        return "ICO";
    return nullptr;
}

// Formats without a signature, known by the file's extension.
const char* FormatFromExtension(const char* path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".tga" || ext == ".targa")
        return "TGA";
    return nullptr;
}

// Raster formats the bitmap may be written in (upper case; the caller's name is compared ignoring case).
bool WritableFormat(const char* format, std::string& canonical) {
    static const char* const kFormats[] = {"PNG", "PNG8", "PNG24", "PNG32", "JPEG", "JPG",
                                           "BMP", "BMP2", "BMP3",  "DIB",   "TIFF", "TIF",
                                           "GIF", "TGA",  "PPM",   "PSD",   "WEBP", "ICO"};
    if (format == nullptr)
        return false;
    canonical.clear();
    for (const char* p = format; *p; ++p) {
        if (!std::isalnum(static_cast<unsigned char>(*p)) || canonical.size() >= 16)
            return false;
        canonical += char(std::toupper(static_cast<unsigned char>(*p)));
    }
    for (const char* f : kFormats)
        if (canonical == f)
            return true;
    return false;
}

void Report(int& severity, KTString& reason, KTString& description, int value, const char* why,
            const char* what) {
    severity = value;
    reason = why ? why : "";
    description = what ? what : "";
}

bool ReadWholeFile(const char* path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0 || uint64_t(size) > uint64_t(KTMemoryDIB::kMaxImageBytes))
        return false;
    in.seekg(0, std::ios::beg);
    bytes.resize(size_t(size));
    return bool(in.read(bytes.data(), size));
}

} // namespace

bool KTMemoryDIB::ReadImage(const void* data, size_t size, bool addAlpha, const char* fallbackFormat,
                            int& severity, KTString& reason, KTString& description) {
    severity = 0;
    reason = "";
    description = "";
    if (data == nullptr || size == 0) {
        Report(severity, reason, description, kRefusedSeverity, "No image data", "");
        FreeImage();
        return false;
    }
    const char* format = DetectFormat(static_cast<const uint8_t*>(data), size);
    if (format == nullptr)
        format = fallbackFormat;
    if (format == nullptr) {
        Report(severity, reason, description, kRefusedSeverity, "Unrecognised image format", "");
        FreeImage();
        return false;
    }
    InitializeImageLibrary();
    std::lock_guard<std::recursive_mutex> lock(LibraryLock());

    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    MagickCore::ImageInfo* info = MagickCore::AcquireImageInfo();
    std::snprintf(info->magick, sizeof info->magick, "%s", format);
    MagickCore::Image* image = MagickCore::BlobToImage(info, data, size, exception);
    MagickCore::DestroyImageInfo(info);
    if (exception->severity != MagickCore::UndefinedException)
        Report(severity, reason, description, int(exception->severity), exception->reason,
               exception->description);
    // The coders keep some warnings (a file cut short among them) in the image's own record.
    else if (image != nullptr && image->exception.severity != MagickCore::UndefinedException)
        Report(severity, reason, description, int(image->exception.severity), image->exception.reason,
               image->exception.description);
    bool failed = image == nullptr || severity >= kErrorSeverity;
    MagickCore::DestroyExceptionInfo(exception);
    if (failed) {
        if (image)
            MagickCore::DestroyImageList(image);
        if (severity < kErrorSeverity)
            Report(severity, reason, description, kRefusedSeverity, "The image could not be read", "");
        FreeImage();
        return false;
    }
    // Only the first frame of a multi-frame file is kept.
    // (Destroying a list starts from its first image: the rest is cut off first.)
    if (MagickCore::Image* rest = image->next) {
        image->next = nullptr;
        rest->previous = nullptr;
        MagickCore::DestroyImageList(rest);
    }

    bool ok = false;
    try {
        Magick::Image picture(image);
        if (addAlpha && !picture.matte())
            picture.matte(true);
        ok = FromMagickImage(picture);
    } catch (const Magick::Exception& e) {
        Report(severity, reason, description, kErrorSeverity, "Image library error", e.what());
    }
    if (!ok) {
        if (severity < kErrorSeverity)
            Report(severity, reason, description, kErrorSeverity, "The image could not be converted", "");
        FreeImage();
        return false;
    }
    UpdateAlphaFlag();
    return true;
}

bool KTMemoryDIB::ReadImageBlob(const void* data, size_t size, int& severity, KTString& reason,
                                KTString& description) {
    return ReadImage(data, size, false, nullptr, severity, reason, description);
}

bool KTMemoryDIB::ReadImageFile(const char* path, int& severity, KTString& reason, KTString& description) {
    return ReadFile(path, false, severity, reason, description);
}

bool KTMemoryDIB::ReadImageFileWithAlpha(const char* path, int& severity, KTString& reason,
                                         KTString& description) {
    return ReadFile(path, true, severity, reason, description);
}

bool KTMemoryDIB::ReadFile(const char* path, bool addAlpha, int& severity, KTString& reason,
                           KTString& description) {
    std::string bytes;
    if (path == nullptr || *path == '\0' || StartsLikeCommand(path)) {
        Report(severity, reason, description, kRefusedSeverity, "File name refused", path ? path : "");
        FreeImage();
        return false;
    }
    if (!ReadWholeFile(path, bytes)) {
        Report(severity, reason, description, kRefusedSeverity, "Unable to open image file", path);
        FreeImage();
        return false;
    }
    return ReadImage(bytes.data(), bytes.size(), addAlpha, FormatFromExtension(path), severity, reason,
                     description);
}

bool KTMemoryDIB::FromMagickImage(Magick::Image& image) {
    std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    const size_t width = image.columns(), height = image.rows();
    if (width == 0 || height == 0 || width > size_t(INT32_MAX) || height > size_t(INT32_MAX))
        return false;
    const bool alpha = image.matte();
    const int bytes = alpha ? 4 : 3;
    if (uint64_t(width) * height * bytes > uint64_t(kMaxImageBytes))
        return false;
    uint32_t flags = m_formatFlags;
    if (!Create(int32_t(width), int32_t(height), bytes * 8))
        return false;
    m_formatFlags = flags;
    // Picture rows from the top, packed; then copied into the bottom-up rows.
    std::vector<uint8_t> pixels(width * height * size_t(bytes));
    image.write(0, 0, width, height, alpha ? "BGRA" : "BGR", Magick::CharPixel, pixels.data());
    const size_t rowBytes = width * size_t(bytes);
    for (size_t y = 0; y < height; ++y)
        std::memcpy(GetScanLine(int32_t(y)), pixels.data() + y * rowBytes, rowBytes);
    return true;
}

Magick::Image* KTMemoryDIB::CreateMagickImage(bool opacity) const {
    if (!IsValid() || (m_bitsPerPixel != 24 && m_bitsPerPixel != 32))
        return nullptr;
    InitializeImageLibrary();
    std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    const size_t width = size_t(m_width), height = size_t(m_height);
    const int bytes = m_bitsPerPixel / 8;
    // Image row y is block row y.
    std::vector<uint8_t> pixels(width * height * size_t(bytes));
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = GetRowAddress(int32_t(y));
        uint8_t* out = pixels.data() + y * width * size_t(bytes);
        if (bytes == 4 && IsPremultiplied()) {
            // Image files hold straight colour.
            for (size_t x = 0; x < width; ++x) {
                const unsigned a = row[4 * x + 3];
                for (int i = 0; i < 3; ++i)
                    out[4 * x + i] = a == 255 ? row[4 * x + i]
                                     : a == 0 ? 0
                                              : uint8_t(std::min(255u, (row[4 * x + i] * 255u + a / 2) / a));
                out[4 * x + 3] = uint8_t(a);
            }
        } else if (bytes == 4) {
            std::memcpy(out, row, width * 4);
        } else {
            for (size_t x = 0; x < width; ++x) {
                out[3 * x] = row[3 * x + 2];
                out[3 * x + 1] = row[3 * x + 1];
                out[3 * x + 2] = row[3 * x];
            }
        }
    }
    const char* map = bytes == 3 ? "RGB" : opacity ? "BGRO" : "BGRA";
    std::unique_ptr<Magick::Image> image(new Magick::Image);
    image->read(width, height, map, Magick::CharPixel, pixels.data());
    if (bytes == 4)
        image->matte(true);
    return image.release();
}

bool KTMemoryDIB::EncodeImage(const KTMemoryDIB& bitmap, const char* format, bool flip, int quality,
                              std::string& bytes) {
    bytes.clear();
    std::string magick;
    if (!WritableFormat(format, magick))
        return false;
    const KTMemoryDIB* source = &bitmap;
    KTMemoryDIB flipped;
    if (flip) {
        if (!flipped.CopyFlippedFrom(bitmap))
            return false;
        source = &flipped;
    }
    InitializeImageLibrary();
    std::lock_guard<std::recursive_mutex> lock(LibraryLock());
    Magick::Blob blob;
    try {
        // The alpha bytes are written as alpha: "BGRA".
        std::unique_ptr<Magick::Image> image(source->CreateMagickImage(false));
        if (!image)
            return false;
        image->magick(magick);
        // Rows go out top first and are marked so (a Targa file is otherwise taken to start at the bottom).
        image->orientation(Magick::TopLeftOrientation);
        // Alpha is kept even when every pixel is alike (the library would write a fully transparent
        // picture as a grey one whose transparency other readers ignore).
        if (source->GetBitsPerPixel() == 32 && source->HasAlpha()) {
            image->type(Magick::TrueColorMatteType);
            if (magick == "PNG")
                image->magick("PNG32");
        }
        image->quality(size_t(std::max(quality, 0)));
        image->write(&blob);
    } catch (const Magick::Exception&) {
        return false;
    }
    if (blob.length() == 0)
        return false;
    bytes.assign(static_cast<const char*>(blob.data()), blob.length());
    return true;
}

bool KTMemoryDIB::WriteImageFile(const KTMemoryDIB& bitmap, const char* path, const char* format, bool flip,
                                 int quality) {
    if (path == nullptr || *path == '\0' || StartsLikeCommand(path))
        return false;
    std::string blob;
    if (!EncodeImage(bitmap, format, flip, quality, blob))
        return false;

    // Written beside the target, then renamed over it.
    SafeSaveFile file;
    if (!file.Open(path, KTFile::typeBinary | KTFile::modeCreate | KTFile::modeWrite))
        return false;
    try {
        file.Write(blob.data(), blob.size());
        file.Close();
    } catch (KTFileException* e) {
        e->Delete();
        return false;
    }
    return true;
}
