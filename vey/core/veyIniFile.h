#pragma once
// Reads and writes a private-profile (INI) file key by key, each call a whole open,
// read or replace and close, so a write is visible to the next read at once, also to
// the other programs that share the file.
#include "platform/win32/winTypes.h"
#include "vey/core/veyConfigKeys.h"

#include <string>

namespace VEY {

class veyIniFile {
public:
    veyIniFile();
    // The text is borrowed, not copied: it must outlive its use here.
    explicit veyIniFile(const char* fileName);

    void SetFileName(const char* fileName);
    const char* GetFileName() const { return fileName; }

    // Non-zero on success; 0 with nothing written when there is no file name or the
    // file cannot be replaced. A null value removes the key, a null key the whole
    // section. Names or values that would break the file's lines are refused.
    BOOL WriteString(const char* section, const char* key, const char* value) const;
    BOOL WriteInt(const char* section, const char* key, INT value) const;
    BOOL WriteFloat(const char* section, const char* key, float value) const;

    // Fills the buffer with the stored value cut to size - 1 characters. False when
    // nothing was obtained; the buffer then holds the default, so a key stored with an
    // empty value reads as the default.
    bool GetString(char* buffer, DWORD size, const char* section, const char* key, const char* defaultText) const;
    // As above through a buffer of kIniStringBufferSize characters.
    bool GetString(std::string& text, const char* section, const char* key, const char* defaultText) const;
    // The value's leading decimal integer (0 when it has none); the default when the
    // file, section or key is missing or the value is empty.
    INT GetInt(const char* section, const char* key, INT defaultValue) const;
    // The value's leading decimal number, read in the C locale whatever the process's is.
    float GetFloat(const char* section, const char* key, float defaultValue) const;
    bool GetBool(const char* section, const char* key, bool defaultValue) const;

    // The same through the key table.
    bool GetString(std::string& text, const veyTextKey& key) const;
    INT GetInt(const veyIntKey& key) const { return GetInt(key.section, key.name, key.defaultValue); }
    float GetFloat(const veyFloatKey& key) const { return GetFloat(key.section, key.name, key.defaultValue); }
    bool GetBool(const veyBoolKey& key) const { return GetBool(key.section, key.name, key.defaultValue); }
    BOOL WriteString(const veyTextKey& key, const char* value) const { return WriteString(key.section, key.name, value); }
    BOOL WriteInt(const veyIntKey& key, INT value) const { return WriteInt(key.section, key.name, value); }
    BOOL WriteBool(const veyBoolKey& key, bool value) const { return WriteInt(key.section, key.name, value ? 1 : 0); }
    BOOL WriteFloat(const veyFloatKey& key, float value) const { return WriteFloat(key.section, key.name, value); }

private:
    const char* fileName;
};

} // namespace VEY
