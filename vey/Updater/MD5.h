#pragma once
// The updater's message digest (MD5, RFC 1321), given as 32 lower-case hexadecimal digits:
// the form in which the update list names each file's expected content.
#include <cstdint>
#include <cstdio>
#include <memory>

class MD5 {
public:
    MD5();

    void init();
    // Misuse (updating or finalizing a finished digest, asking for an unfinished one) changes
    // nothing and is reported on stderr.
    void update(const unsigned char* input, uint32_t length);
    // Reads the open file from where it stands to its end and closes it; the caller must not
    // use or close it afterwards.
    void update(FILE* file);
    void finalize();
    // The 32 digits and a terminating zero; an empty text before finalize.
    std::unique_ptr<char[]> hex_digest() const;

private:
    void transform(const unsigned char block[64]);

    uint32_t state[4];
    uint32_t count[2]; // bits so far, low word first
    unsigned char buffer[64];
    unsigned char digest[16];
    bool finalized;
};
