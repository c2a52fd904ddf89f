/*
 * Writes the variable-length forms, each built on the one before: a file record ends in a blob,
 * and a blob ends in a wide string. The order of the Put calls is the stored layout, so it must
 * stay in step with ParseWideString and the two Parse methods.
 */
#include "core/stream/memory_writer.h"

void QS_IOF_W::WriteWideString(const WString* value) {
    static constexpr BYTE kMarker[3] = {0xFF, 0xFE, 0xFF};
    Put(kMarker, 3);
    // The shortest of the three length forms that holds the length.
    const size_t length = value->size();
    // 0xFF and 0xFFFF announce a longer form, so neither can be a length in its own field: 254
    // fits one byte, 255 needs the 16-bit form and 65535 the 32-bit one.
    if (length < 0xFF) {
        const BYTE b = static_cast<BYTE>(length);
        Put(&b, 1);
    } else if (length < 0xFFFF) {
        const BYTE b = 0xFF;
        const WORD w = static_cast<WORD>(length);
        Put(&b, 1);
        Put(&w, 2);
    } else {
        const BYTE b = 0xFF;
        const WORD w = 0xFFFF;
        const DWORD d = static_cast<DWORD>(length);
        Put(&b, 1);
        Put(&w, 2);
        Put(&d, 4);
    }
    if (length) Put(value->data(), length * 2);
}

void QS_IOF_W::WriteNamedBlob(const NamedBlob* value) {
    const DWORD size = value->Size();
    Put(&size, 4);
    if (size) Put(value->Data(), size);
    WriteWideString(&value->Name());
}

void QS_IOF_W::WriteEmbeddedFile(const EmbeddedFileRecord* value) {
    const DWORD id = value->Id();
    Put(&id, 4);
    WriteWideString(&value->Library());
    WriteNamedBlob(value);
}
