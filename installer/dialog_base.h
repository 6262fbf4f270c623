// A small modal-dialog layer over plain Win32: one C++ object per dialog,
// found again from its window through DWLP_USER (stored at WM_INITDIALOG),
// a virtual message handler that derived dialogs route to one OnXxx method
// per message, and a modal loop of our own that ends on WM_CLOSE.
#pragma once

#include <windows.h>

class CDialogBase {
public:
    CDialogBase(HINSTANCE resources, UINT templateId, HWND parent = nullptr);
    virtual ~CDialogBase();
    CDialogBase(const CDialogBase&) = delete;
    CDialogBase& operator=(const CDialogBase&) = delete;

    // Creates the dialog from its template, runs it until it is closed and
    // destroys it. Returns the modal result (IDCANCEL after WM_CLOSE), or -1
    // when the dialog cannot be created.
    INT_PTR DoModal();

    HWND GetSafeHwnd() const { return m_hWnd; }

protected:
    // Binds the controls; called at WM_INITDIALOG before OnInitDialog.
    virtual void DoDataExchange() {}
    // Returns TRUE to let the system set the default focus.
    virtual BOOL OnInitDialog() { return TRUE; }
    // The dialog procedure of this dialog: derived classes handle their
    // messages and pass the rest on. Returns the dialog-procedure result.
    virtual INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // Ends the modal loop with IDCANCEL.
    void OnClose();

    // SetWindowPos for use in OnInitDialog. The window is still invisible
    // there (it is shown once initialised), so the layer keeps the request's
    // effect on how it shows the window: a hidden window stays hidden and
    // inactive, one sent elsewhere in the window order is shown there, and a
    // request not to activate keeps the dialog from being activated (also
    // by the default focus).
    void SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags);

    // Sets a message result and reports the message handled.
    INT_PTR SetMessageResult(LRESULT result);

    HINSTANCE m_hInstance;
    UINT m_nTemplateId;
    HWND m_hWndParent;
    HWND m_hWnd = nullptr;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void ShowAfterInit();

    bool m_bContinueModal = false;
    INT_PTR m_nModalResult = -1;
    bool m_bInitializing = false;
    bool m_bKeepHidden = false;
    bool m_bNoActivate = false;
    HWND m_hWndInsertAfter = nullptr;
};
