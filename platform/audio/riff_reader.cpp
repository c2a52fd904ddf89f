/*
 * Walks the chunks of a RIFF block in memory with a single read position per handle. Descending
 * searches forward from that position and fills in a chunk description; ascending uses that
 * description alone to step past the chunk, so callers must keep it unchanged in between. Offsets
 * are added in 64 bits and checked against the block before the position moves.
 */
#include "platform/audio/riff_reader.h"

#include <cstdio>
#include <cstring>

// The bytes are borrowed, and closing frees only this handle. The position never exceeds the size,
// which mmioRead() relies on when it subtracts the two.
struct MemoryRiffFile {
    const BYTE* data = nullptr;
    std::uint64_t size = 0;
    std::uint64_t pos = 0;
};

namespace {

// Little-endian, built byte by byte so that alignment does not matter: 10 00 00 00 in hex reads as
// 16.
DWORD ReadDword(const BYTE* p) {
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}

}  // namespace

// An empty block with a null pointer opens too; reads from it return 0.
HMMIO mmioOpen(const char*, MMIOINFO* info, DWORD flags) {
    if (!info) return nullptr;
    // Memory files are read-only here: only plain reading is offered.
    if (info->fccIOProc != FOURCC_MEM || flags != MMIO_READ || info->cchBuffer < 0 ||
        (!info->pchBuffer && info->cchBuffer > 0)) {
        info->wErrorRet = MMIOERR_CANNOTOPEN;
        return nullptr;
    }
    auto* file = new MemoryRiffFile;
    file->data = reinterpret_cast<const BYTE*>(info->pchBuffer);
    file->size = std::uint64_t(info->cchBuffer);
    info->wErrorRet = MMSYSERR_NOERROR;
    return file;
}

MMRESULT mmioClose(HMMIO file, UINT) {
    if (!file) return MMSYSERR_INVALHANDLE;
    delete file;
    return MMSYSERR_NOERROR;
}

LONG mmioRead(HMMIO file, HPSTR buffer, LONG count) {
    if (!file || count < 0 || (!buffer && count > 0)) return -1;
    const std::uint64_t left = file->size - file->pos;
    const std::uint64_t n = std::uint64_t(count) < left ? std::uint64_t(count) : left;
    if (n) std::memcpy(buffer, file->data + file->pos, n);
    file->pos += n;
    return LONG(n);
}

LONG mmioSeek(HMMIO file, LONG offset, int origin) {
    if (!file) return -1;
    std::int64_t base = 0;
    if (origin == SEEK_CUR) base = std::int64_t(file->pos);
    else if (origin == SEEK_END) base = std::int64_t(file->size);
    else if (origin != SEEK_SET) return -1;
    const std::int64_t target = base + offset;
    // The end itself is a valid position; one byte further is refused and the position stays.
    if (target < 0 || std::uint64_t(target) > file->size) return -1;
    file->pos = std::uint64_t(target);
    return LONG(target);
}

MMRESULT mmioDescend(HMMIO file, MMCKINFO* ck, const MMCKINFO* parent, UINT flags) {
    if (!file || !ck) return MMSYSERR_INVALPARAM;
    // The search stays inside the parent's data, or the whole block.
    std::uint64_t begin = 0;
    std::uint64_t end = file->size;
    if (parent) {
        begin = parent->dwDataOffset;
        if (parent->ckid == FOURCC_RIFF || parent->ckid == FOURCC_LIST) {
            if (begin < 4) return MMIOERR_CHUNKNOTFOUND;
            // The size counts the form type but the data offset lies after it. A RIFF chunk at 0
            // with size 36 has data offset 12, so the search covers 8 to 44.
            begin -= 4;   // the form type is part of the data
        }
        end = begin + std::uint64_t(parent->cksize);
        if (end > file->size) return MMIOERR_CHUNKNOTFOUND;
    }
    // The search keys are copied because a match overwrites them; when nothing matches, the
    // description is left untouched.
    const FOURCC wantedId = ck->ckid;
    const FOURCC wantedType = ck->fccType;
    // The search only goes forward: a chunk behind the position is not found until the caller
    // seeks back.
    std::uint64_t pos = file->pos < begin ? begin : file->pos;
    while (pos + 8 <= end) {
        const FOURCC id = ReadDword(file->data + pos);
        const DWORD size = ReadDword(file->data + pos + 4);
        const std::uint64_t dataStart = pos + 8;
        const std::uint64_t dataEnd = dataStart + size;
        if (dataEnd > end) return MMIOERR_CHUNKNOTFOUND;   // claims more than its parent holds
        const bool isForm = id == FOURCC_RIFF || id == FOURCC_LIST;
        FOURCC type = 0;
        if (isForm) {
            if (size < 4) return MMIOERR_CHUNKNOTFOUND;
            type = ReadDword(file->data + dataStart);
        }
        bool match = false;
        // One flag is honoured, in the order RIFF, LIST, chunk. Chunks that do not match are
        // stepped over whole, so anything nested in them is not searched.
        if (flags & MMIO_FINDRIFF) match = id == FOURCC_RIFF && type == wantedType;
        else if (flags & MMIO_FINDLIST) match = id == FOURCC_LIST && type == wantedType;
        else if (flags & MMIO_FINDCHUNK) match = id == wantedId;
        else match = true;
        if (match) {
            ck->ckid = id;
            ck->cksize = size;
            ck->fccType = type;
            ck->dwDataOffset = DWORD(isForm ? dataStart + 4 : dataStart);
            ck->dwFlags = 0;
            file->pos = ck->dwDataOffset;
            return MMSYSERR_NOERROR;
        }
        // Chunks start on even offsets; a missing pad byte at the very end is tolerated.
        pos = dataEnd + (size & 1);
    }
    return MMIOERR_CHUNKNOTFOUND;
}

MMRESULT mmioAscend(HMMIO file, MMCKINFO* ck, UINT) {
    if (!file || !ck) return MMSYSERR_INVALPARAM;
    std::uint64_t start = ck->dwDataOffset;
    if (ck->ckid == FOURCC_RIFF || ck->ckid == FOURCC_LIST) {
        if (start < 4) return MMIOERR_CANNOTSEEK;
        start -= 4;
    }
    std::uint64_t end = start + std::uint64_t(ck->cksize) + (ck->cksize & 1);
    // An odd chunk at the very end may lack its pad byte: data at 20 with size 5 in a block of 25
    // bytes ends at 25, not 26.
    if (end > file->size) end = start + std::uint64_t(ck->cksize);
    if (end > file->size) return MMIOERR_CANNOTSEEK;
    file->pos = end;
    return MMSYSERR_NOERROR;
}
