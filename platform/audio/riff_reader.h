// RIFF files held in memory, read through the multimedia-I/O calls: open with
// the "MEM " procedure over a block of bytes, descend into chunks, read,
// ascend. Every chunk is checked against its parent and the block: a chunk
// that claims more bytes than it has is not found, and no read leaves the block.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

using FOURCC = DWORD;
using MMRESULT = UINT;
using HPSTR = char*;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
    return FOURCC(BYTE(a)) | (FOURCC(BYTE(b)) << 8) | (FOURCC(BYTE(c)) << 16) | (FOURCC(BYTE(d)) << 24);
}

constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');
constexpr FOURCC FOURCC_MEM = mmioFOURCC('M', 'E', 'M', ' ');

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MMIOERR_CANNOTOPEN = 259;
constexpr MMRESULT MMIOERR_CANNOTREAD = 261;
constexpr MMRESULT MMIOERR_CANNOTSEEK = 263;
constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = 265;

constexpr DWORD MMIO_READ = 0x0000;
constexpr UINT MMIO_FINDCHUNK = 0x0010;
constexpr UINT MMIO_FINDRIFF = 0x0020;
constexpr UINT MMIO_FINDLIST = 0x0040;
constexpr DWORD MMIO_DIRTY = 0x10000000;

// The parts of the I/O description that a memory file uses.
struct MMIOINFO {
    DWORD dwFlags = 0;
    FOURCC fccIOProc = 0;   // FOURCC_MEM
    UINT wErrorRet = 0;     // why mmioOpen failed
    LONG cchBuffer = 0;     // size of the block
    HPSTR pchBuffer = nullptr;
};

struct MMCKINFO {
    FOURCC ckid = 0;
    DWORD cksize = 0;
    FOURCC fccType = 0;     // form or list type (RIFF and LIST only)
    DWORD dwDataOffset = 0; // offset of the chunk's data from the start of the file
    DWORD dwFlags = 0;
};

struct MemoryRiffFile;
using HMMIO = MemoryRiffFile*;

// Opens a read-only memory file: info->fccIOProc must be FOURCC_MEM and
// info->pchBuffer/cchBuffer the bytes, which are not copied and must outlive
// the handle. The file name is not used. Null on failure, with the reason in
// info->wErrorRet.
HMMIO mmioOpen(const char* fileName, MMIOINFO* info, DWORD flags);
MMRESULT mmioClose(HMMIO file, UINT flags);

// Bytes read (fewer at the end of the block, 0 there), or -1 on error.
LONG mmioRead(HMMIO file, HPSTR buffer, LONG count);
// SEEK_SET, SEEK_CUR or SEEK_END; the new position, or -1 when it would leave the block.
LONG mmioSeek(HMMIO file, LONG offset, int origin);

// Finds a chunk from the current position within parent (or the whole file):
// MMIO_FINDRIFF / MMIO_FINDLIST match a RIFF / LIST chunk of form ck->fccType,
// MMIO_FINDCHUNK matches ck->ckid, no flag takes the chunk at the position.
// On success the position is at the chunk's data (after the form type).
MMRESULT mmioDescend(HMMIO file, MMCKINFO* ck, const MMCKINFO* parent, UINT flags);
// Moves past the end of the chunk (and its pad byte).
MMRESULT mmioAscend(HMMIO file, MMCKINFO* ck, UINT flags);
