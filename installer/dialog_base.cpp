#include "installer/dialog_base.h"

#include <cstring>
#include <vector>

namespace {

// The style fields of a template: DLGTEMPLATEEX (dlgVer 1, signature 0xFFFF,
// helpID, exStyle, style) or DLGTEMPLATE (style, exStyle).
struct TemplateStyles {
    std::size_t style;
    std::size_t exStyle;
};

TemplateStyles StyleOffsets(const BYTE* bytes) {
    const bool extended = bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0xFF && bytes[3] == 0xFF;
    return extended ? TemplateStyles{12, 8} : TemplateStyles{0, 4};
}

DWORD ReadDword(const BYTE* at) {
    DWORD value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void WriteDword(BYTE* at, DWORD value) { std::memcpy(at, &value, sizeof value); }

}  // namespace

CDialogBase::CDialogBase(HINSTANCE resources, UINT templateId, HWND parent)
    : m_hInstance(resources), m_nTemplateId(templateId), m_hWndParent(parent) {}

CDialogBase::~CDialogBase() {
    if (m_hWnd) DestroyWindow(m_hWnd);
}

INT_PTR CDialogBase::DoModal() {
    HRSRC resource = FindResourceW(m_hInstance, MAKEINTRESOURCEW(m_nTemplateId), RT_DIALOG);
    HGLOBAL loaded = resource ? LoadResource(m_hInstance, resource) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = resource ? SizeofResource(m_hInstance, resource) : 0;
    if (!data || size < 18 || size > 0x10000) return -1;  // templates are small

    // The dialog is created invisible and shown once initialised, so that
    // what OnInitDialog does to the window (hiding it, moving it in the
    // window order) holds when it appears.
    std::vector<DWORD> copy((size + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
    std::memcpy(copy.data(), data, size);
    BYTE* bytes = reinterpret_cast<BYTE*>(copy.data());
    const TemplateStyles at = StyleOffsets(bytes);
    const DWORD style = ReadDword(bytes + at.style);
    const bool visible = (style & WS_VISIBLE) != 0;
    WriteDword(bytes + at.style, style & ~static_cast<DWORD>(WS_VISIBLE));
    // A system-modal dialog is created always on top; not every system's
    // dialog manager still does that for the obsolete style, so say it.
    if (style & DS_SYSMODAL) WriteDword(bytes + at.exStyle, ReadDword(bytes + at.exStyle) | WS_EX_TOPMOST);

    m_bContinueModal = true;
    m_nModalResult = -1;
    m_bKeepHidden = !visible;
    m_bNoActivate = false;
    m_hWndInsertAfter = nullptr;
    HWND window = CreateDialogIndirectParamW(m_hInstance, reinterpret_cast<LPCDLGTEMPLATEW>(copy.data()),
                                             m_hWndParent, DialogProc, reinterpret_cast<LPARAM>(this));
    if (!window) {
        m_bContinueModal = false;
        return -1;
    }
    ShowAfterInit();
    if (m_hWndParent) EnableWindow(m_hWndParent, FALSE);

    MSG message;
    while (m_bContinueModal) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1) break;
        if (got == 0) {
            PostQuitMessage(static_cast<int>(message.wParam));  // leave WM_QUIT to the outer loop
            break;
        }
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    if (m_hWndParent) EnableWindow(m_hWndParent, TRUE);
    if (m_hWnd) DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    return m_nModalResult;
}

void CDialogBase::ShowAfterInit() {
    if (m_bKeepHidden || !m_hWnd) return;
    if (m_hWndInsertAfter) {
        // The place in the window order is taken again now: giving the
        // dialog the focus may have brought it to the top meanwhile.
        ::SetWindowPos(m_hWnd, m_hWndInsertAfter, 0, 0, 0, 0,
                       SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | (m_bNoActivate ? SWP_NOACTIVATE : 0));
    } else if (m_bNoActivate) {
        ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
    } else {
        ShowWindow(m_hWnd, SW_SHOWNORMAL);
    }
    UpdateWindow(m_hWnd);
}

void CDialogBase::SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!m_bInitializing) {
        ::SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags);
        return;
    }
    // Still invisible: the system would drop a hide request and activate
    // the window instead.
    ::SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags & SWP_HIDEWINDOW ? flags | SWP_NOACTIVATE : flags);
    if (flags & SWP_HIDEWINDOW) m_bKeepHidden = m_bNoActivate = true;
    if (flags & SWP_SHOWWINDOW) m_bKeepHidden = false;
    if (flags & SWP_NOACTIVATE) m_bNoActivate = true;
    if (!(flags & SWP_NOZORDER) && insertAfter != HWND_TOP) m_hWndInsertAfter = insertAfter;
}

void CDialogBase::OnClose() {
    m_nModalResult = IDCANCEL;
    m_bContinueModal = false;
}

INT_PTR CDialogBase::SetMessageResult(LRESULT result) {
    SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR CDialogBase::HandleMessage(UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        m_bInitializing = true;
        DoDataExchange();
        const BOOL result = OnInitDialog();
        m_bInitializing = false;
        // Setting the default focus would activate the dialog.
        return m_bNoActivate ? FALSE : result;
    }
    case WM_CLOSE:
        OnClose();
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK CDialogBase::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CDialogBase* self = nullptr;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<CDialogBase*>(lParam);
        self->m_hWnd = window;
        SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<CDialogBase*>(GetWindowLongPtrW(window, DWLP_USER));
    }
    if (!self) return FALSE;  // messages sent before WM_INITDIALOG (WM_SETFONT...)
    if (message == WM_NCDESTROY) {
        // Destroyed from outside the modal loop: the loop ends with it.
        SetWindowLongPtrW(window, DWLP_USER, 0);
        self->m_hWnd = nullptr;
        self->m_bContinueModal = false;
        return FALSE;
    }
    return self->HandleMessage(message, wParam, lParam);
}
