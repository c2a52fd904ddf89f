/*
 * Reads a resource image stored at the end of a file, working backwards from its last 16 bytes.
 * ReadTrailer decides whether those bytes describe an image that fits, and both public readers
 * turn the two sizes it returns into offsets. A regular file without a usable trailer is still a
 * success, with an image size of 0.
 */
#include "platform/resources/attached_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

struct Trailer {
    std::uint64_t fileSize = 0;
    std::uint64_t imageSize = 0;  // 0: no image
};

bool ReadAt(int fd, void* buf, std::size_t n, std::uint64_t at) {
    auto* p = static_cast<BYTE*>(buf);
    while (n > 0) {
        ssize_t r = ::pread(fd, p, n, off_t(at));
        if (r < 0 && errno == EINTR) continue;
        // A short read goes on where it stopped, but reaching the end of the file before n bytes
        // is a failure.
        if (r <= 0) return false;
        p += r;
        n -= std::size_t(r);
        at += std::uint64_t(r);
    }
    return true;
}

std::optional<Trailer> ReadTrailer(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    Trailer t;
    t.fileSize = std::uint64_t(st.st_size);
    BYTE raw[kAttachedTrailerSize];
    if (t.fileSize < kAttachedTrailerSize || !ReadAt(fd, raw, sizeof raw, t.fileSize - sizeof raw)) return t;
    if (std::memcmp(raw, kAttachedMagic, 8) != 0) return t;
    std::uint64_t size = 0;
    for (int i = 7; i >= 0; --i) size = (size << 8) | raw[8 + i];
    // The file is known to hold at least a trailer here, so the subtraction cannot wrap.
    if (size == 0 || size > kAttachedImageLimit || size > t.fileSize - kAttachedTrailerSize) return t;
    t.imageSize = size;
    return t;
}

}  // namespace

std::array<BYTE, kAttachedTrailerSize> MakeAttachedTrailer(std::uint64_t imageSize) {
    std::array<BYTE, kAttachedTrailerSize> t{};
    std::memcpy(t.data(), kAttachedMagic, 8);
    for (int i = 0; i < 8; ++i) t[8 + i] = BYTE(imageSize >> (8 * i));
    return t;
}

std::optional<std::vector<BYTE>> ReadAttachedImage(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<BYTE>> out;
    if (auto t = ReadTrailer(fd); t && t->imageSize) {
        std::vector<BYTE> image(std::size_t(t->imageSize));
        // With a 1000-byte file and a 200-byte image, the image starts at 1000 - 16 - 200 = 784.
        if (ReadAt(fd, image.data(), image.size(), t->fileSize - kAttachedTrailerSize - t->imageSize))
            out = std::move(image);
    }
    ::close(fd);
    return out;
}

std::optional<std::uint64_t> LengthWithoutAttachedImage(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    auto t = ReadTrailer(fd);
    ::close(fd);
    if (!t) return std::nullopt;
    return t->imageSize ? t->fileSize - kAttachedTrailerSize - t->imageSize : t->fileSize;
}
