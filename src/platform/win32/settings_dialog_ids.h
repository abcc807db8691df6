// The settings dialog's resource identifiers, shared by its template (charveil.rc) and its code.
#pragma once

#define IDD_SETTINGS 100
#define IDC_PHOTOS 1001
#define IDC_BROWSE 1002
#define IDC_CHANGE_RESOLUTION 1003
#define IDC_HOLD 1004
#define IDC_HOLD_VALUE 1005
#define IDC_PHOTO_FILL 1010
