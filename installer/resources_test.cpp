// The program's resources as linked into this test program: the dialog
// template, the icon group, the version information and the manifest.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "installer/resource.h"
#include "installer/wide_string.h"

namespace {

std::vector<BYTE> Resource(LPCWSTR type, LPCWSTR name, WORD language = 0) {
    HRSRC found = language ? FindResourceExW(nullptr, type, name, language) : FindResourceW(nullptr, name, type);
    if (!found) return {};
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
    return std::vector<BYTE>(data, data + SizeofResource(nullptr, found));
}

// A little-endian reader over a resource with the template's alignment rules.
class TemplateReader {
public:
    explicit TemplateReader(const std::vector<BYTE>& bytes) : bytes_(bytes) {}
    WORD Word() { return static_cast<WORD>(Byte() | Byte() << 8); }
    DWORD Dword() { return Word() | static_cast<DWORD>(Word()) << 16; }
    BYTE Byte() { return pos_ < bytes_.size() ? bytes_[pos_++] : 0; }
    std::wstring Text() {
        std::wstring text;
        for (WORD ch = Word(); ch != 0 && pos_ < bytes_.size(); ch = Word()) text += static_cast<wchar_t>(ch);
        return text;
    }
    // A name or an ordinal: the ordinal as "#n".
    std::wstring NameOrOrdinal() {
        const std::size_t start = pos_;
        const WORD first = Word();
        if (first == 0) return L"";
        if (first == 0xFFFF) return L"#" + std::to_wstring(Word());
        pos_ = start;
        return Text();
    }
    void AlignDword() { pos_ = (pos_ + 3) & ~std::size_t{3}; }

private:
    const std::vector<BYTE>& bytes_;
    std::size_t pos_ = 0;
};

struct Control {
    DWORD exStyle, style;
    short x, y, cx, cy;
    DWORD id;
    std::wstring className, text;
};

TEST(ResourcesTest, DialogTemplateHasItsExactLayout) {
    const std::vector<BYTE> bytes = Resource(RT_DIALOG, MAKEINTRESOURCEW(IDD_ODZIPEXEWIN_DIALOG),
                                             MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_FALSE(bytes.empty());
    TemplateReader r(bytes);
    EXPECT_EQ(r.Word(), 1);       // extended template
    EXPECT_EQ(r.Word(), 0xFFFF);
    EXPECT_EQ(r.Dword(), 0u);     // help id
    EXPECT_EQ(r.Dword(), static_cast<DWORD>(WS_EX_APPWINDOW));
    EXPECT_EQ(r.Dword(), static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_BORDER | WS_SYSMENU | DS_SHELLFONT |
                                            DS_SYSMODAL));
    const WORD count = r.Word();
    const short frame[4] = {static_cast<short>(r.Word()), static_cast<short>(r.Word()),
                            static_cast<short>(r.Word()), static_cast<short>(r.Word())};
    EXPECT_EQ(frame[0], 0);
    EXPECT_EQ(frame[1], 0);
    EXPECT_EQ(frame[2], 217);
    EXPECT_EQ(frame[3], 95);
    EXPECT_EQ(r.NameOrOrdinal(), L"");  // menu
    EXPECT_EQ(r.NameOrOrdinal(), L"");  // class
    EXPECT_EQ(r.Text(), L"");           // title
    EXPECT_EQ(r.Word(), 8);             // point size
    EXPECT_EQ(r.Word(), 0);             // weight
    EXPECT_EQ(r.Byte(), 0);             // italic
    EXPECT_EQ(r.Byte(), 1);             // character set
    EXPECT_EQ(r.Text(), L"MS Shell Dlg");

    ASSERT_EQ(count, 3);
    std::vector<Control> controls;
    for (int i = 0; i < count; ++i) {
        r.AlignDword();
        Control c;
        r.Dword();  // help id
        c.exStyle = r.Dword();
        c.style = r.Dword();
        c.x = static_cast<short>(r.Word());
        c.y = static_cast<short>(r.Word());
        c.cx = static_cast<short>(r.Word());
        c.cy = static_cast<short>(r.Word());
        c.id = r.Dword();
        c.className = r.NameOrOrdinal();
        c.text = r.NameOrOrdinal();
        for (WORD extra = r.Word(); extra > 0; --extra) r.Byte();
        controls.push_back(c);
    }
    const DWORD child = WS_CHILD | WS_VISIBLE;
    const Control expected[] = {
        {0, child | WS_GROUP | SS_LEFT, 10, 16, 200, 13, IDC_HEADING, L"#130", L"Please wait..."},
        {0, child | WS_GROUP | SS_SUNKEN, 10, 33, 200, 17, IDC_STATUS, L"#130", L""},
        {0, child | WS_BORDER, 7, 57, 203, 14, IDC_PROGRESS, L"msctls_progress32", L""},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "control " << expected[i].id);
        EXPECT_EQ(controls[i].id, expected[i].id);
        EXPECT_EQ(controls[i].exStyle, expected[i].exStyle);
        EXPECT_EQ(controls[i].style, expected[i].style);
        EXPECT_EQ(controls[i].x, expected[i].x);
        EXPECT_EQ(controls[i].y, expected[i].y);
        EXPECT_EQ(controls[i].cx, expected[i].cx);
        EXPECT_EQ(controls[i].cy, expected[i].cy);
        // #130 is the static class; class names are case-insensitive and the
        // resource compiler writes them in upper case.
        EXPECT_EQ(od::installer::ToLowerAscii(controls[i].className), expected[i].className);
        EXPECT_EQ(controls[i].text, expected[i].text);
    }
}

TEST(ResourcesTest, IconGroupHoldsTheUsualSizes) {
    const std::vector<BYTE> group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(IDR_MAINFRAME));
    ASSERT_GE(group.size(), 6u);
    TemplateReader r(group);
    EXPECT_EQ(r.Word(), 0);
    EXPECT_EQ(r.Word(), 1);  // icons
    const WORD count = r.Word();
    std::vector<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        const BYTE width = r.Byte();
        for (int skip = 0; skip < 13; ++skip) r.Byte();
        sizes.push_back(width == 0 ? 256 : width);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 256}));
    EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME)), nullptr);
}

TEST(ResourcesTest, VersionInformationAndManifest) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    DWORD handle = 0;
    std::vector<BYTE> info(GetFileVersionInfoSizeW(self, &handle));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoW(self, 0, static_cast<DWORD>(info.size()), info.data()));
    wchar_t* description = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904b0\\FileDescription",
                               reinterpret_cast<void**>(&description), &length));
    EXPECT_STREQ(description, L"Orvanta Designer package installer");

    const std::vector<BYTE> manifest = Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    const std::string text(manifest.begin(), manifest.end());
    for (const char* needed : {"Microsoft.Windows.Common-Controls", "version=\"6.0.0.0\"", "level=\"asInvoker\"",
                               "<dpiAware", ">true</dpiAware>", "<longPathAware", ">true</longPathAware>"}) {
        EXPECT_NE(text.find(needed), std::string::npos) << needed;
    }
}

}  // namespace
