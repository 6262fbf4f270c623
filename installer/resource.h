// Resource identifiers of the installer program.
#pragma once

#define IDD_ODZIPEXEWIN_DIALOG 102
#define IDR_MAINFRAME 130
#define IDC_HEADING 1000
#define IDC_STATUS 1001
#define IDC_PROGRESS 1002
