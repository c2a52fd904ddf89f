# cmake -DFILE=<file> -DOUT=<out.cpp> -DSYMBOL=<name> -P embed_file.cmake
file(SHA256 ${FILE} hash)
file(WRITE ${OUT}.tmp
"// Generated: the bytes of ${FILE} (sha256 ${hash}).
#include <cstddef>
__asm__(\".section .rodata\\n\"
        \".balign 16\\n\"
        \"${SYMBOL}_begin:\\n\"
        \".incbin \\\"${FILE}\\\"\\n\"
        \"${SYMBOL}_end:\\n\"
        \".byte 0\\n\"
        \".previous\\n\");
extern \"C\" const unsigned char ${SYMBOL}_begin[];
extern \"C\" const unsigned char ${SYMBOL}_end[];
extern \"C\" const unsigned char* ${SYMBOL}(std::size_t* size) {
    *size = static_cast<std::size_t>(${SYMBOL}_end - ${SYMBOL}_begin);
    return ${SYMBOL}_begin;
}
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
