// The settings dialog: its template is IDD_SETTINGS in charveil.rc; the folder is chosen with the
// system's folder picker (IFileOpenDialog with FOS_PICKFOLDERS), and the settings go to the registry
// with SaveSaverSettings.
#include "platform/win32/settings_dialog.h"

#include <shobjidl.h>

#include <string>
#include <vector>

#include "platform/win32/saver_settings.h"
#include "platform/win32/settings_dialog_ids.h"

namespace charveil::platform {
namespace {

std::wstring ItemText(HWND dialog, int id) {
  const HWND item = GetDlgItem(dialog, id);
  std::vector<wchar_t> text(static_cast<std::size_t>(GetWindowTextLengthW(item)) + 1, L'\0');
  GetWindowTextW(item, text.data(), static_cast<int>(text.size()));
  return text.data();
}

// Releases a COM interface on leaving.
template <typename Interface>
class Held {
 public:
  ~Held() {
    if (pointer != nullptr) pointer->Release();
  }
  Interface* pointer = nullptr;
};

// Lets the user pick a folder, starting in the one the edit box names; the box takes the choice.
void BrowseForFolder(HWND dialog) {
  Held<IFileOpenDialog> picker;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&picker.pointer)))) {
    return;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  picker.pointer->GetOptions(&options);
  picker.pointer->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  const std::wstring current = ItemText(dialog, IDC_PHOTOS);
  Held<IShellItem> start;
  if (!current.empty() &&
      SUCCEEDED(SHCreateItemFromParsingName(current.c_str(), nullptr, IID_PPV_ARGS(&start.pointer)))) {
    picker.pointer->SetFolder(start.pointer);
  }
  if (FAILED(picker.pointer->Show(dialog))) return;  // cancelled
  Held<IShellItem> chosen;
  if (FAILED(picker.pointer->GetResult(&chosen.pointer))) return;
  wchar_t* path = nullptr;
  if (FAILED(chosen.pointer->GetDisplayName(SIGDN_FILESYSPATH, &path))) return;
  SetDlgItemTextW(dialog, IDC_PHOTOS, path);
  CoTaskMemFree(path);
}

INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      const SaverSettings settings = LoadSaverSettings(reinterpret_cast<HKEY>(lParam));
      SetDlgItemTextW(dialog, IDC_PHOTOS, settings.photos.wstring().c_str());
      CheckDlgButton(dialog, IDC_CHANGE_RESOLUTION, settings.changeResolution ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dialog, IDC_PHOTO_FILL, settings.photoFill ? BST_CHECKED : BST_UNCHECKED);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_BROWSE:
          BrowseForFolder(dialog);
          return TRUE;
        case IDOK: {
          SaverSettings settings;
          settings.photos = ItemText(dialog, IDC_PHOTOS);
          settings.changeResolution = IsDlgButtonChecked(dialog, IDC_CHANGE_RESOLUTION) == BST_CHECKED;
          settings.photoFill = IsDlgButtonChecked(dialog, IDC_PHOTO_FILL) == BST_CHECKED;
          if (!SaveSaverSettings(settings, reinterpret_cast<HKEY>(GetWindowLongPtrW(dialog, DWLP_USER)))) {
            MessageBoxW(dialog, L"The settings could not be saved in the registry.", L"charveil",
                        MB_OK | MB_ICONERROR);
            return TRUE;
          }
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

bool RunSettingsDialog(HINSTANCE instance, HWND owner, HKEY root) {
  // The folder picker is a COM object of the shell, which wants a single-threaded apartment.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_SETTINGS), owner, DialogProcedure,
                                         reinterpret_cast<LPARAM>(root));
  if (SUCCEEDED(com)) CoUninitialize();
  return result != -1 && result != 0;
}

}  // namespace charveil::platform
