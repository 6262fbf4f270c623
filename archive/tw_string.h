// TwObject, the root of the public classes, and TwString, the public string
// that callers fill from and read entry names with.
#pragma once

class XString;

class TwObject {
public:
    TwObject() = default;
    virtual ~TwObject();
    TwObject(const TwObject&) = delete;
    TwObject& operator=(const TwObject&) = delete;
};

class TwString : public TwObject {
public:
    TwString();
    ~TwString() override;

    // When set, narrow text is UTF-8; otherwise the process's ANSI code page.
    bool GetUtf8() const { return utf8_; }
    void SetUtf8(bool value) { utf8_ = value; }

    // The text in the string's narrow encoding; never null.
    const char* GetString() const;
    const char* GetStringUtf8() const;
    const char* GetStringAnsi() const;
    // UTF-16 text; an absent string gives an empty text, never null.
    const char16_t* GetUnicode() const;
    void SetString(const char* text);
    void Clear();
    bool IsEmpty() const;

    // The component's string behind it (null only when it could not be made).
    XString* impl() const { return impl_; }

private:
    XString* impl_;
    bool utf8_ = false;
};
